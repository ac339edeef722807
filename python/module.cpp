// The Python module's compiled part, quorvane._core: runs, simulations under
// way and ensembles on the core, with every value handed over as
// numpy.longdouble (the 80-bit format, bit for bit).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

#include "python/bindings.h"
#include "python/conversions.h"

namespace quorvane::python {
namespace {

std::string HexOf(const py::handle& value) {
  // Read from numpy's own storage: a cast through a Python float would round.
  const auto array = py::array_t<long double, py::array::forcecast>::ensure(value);
  if (!array || array.size() != 1) {
    throw py::type_error("hex_text takes one number, not " + TypeName(value));
  }
  const long double v = *array.data();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", v);
  return buffer;
}

}  // namespace
}  // namespace quorvane::python

PYBIND11_MODULE(_core, m) {
  using namespace quorvane::python;
  m.doc() = kModelDoc;
  m.attr("__version__") = QUORVANE_VERSION;
  BindRun(m);
  BindSimulation(m);
  BindEnsemble(m);
  m.def("hex_text", &HexOf, py::arg("value"),
        "The exact value of a longdouble as hex-float text (\"0x9.ccccccccccccccdp+0\"), as the "
        "JSON's \"hex\" fields hold it.");
}
