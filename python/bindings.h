#pragma once

// The parts of the module quorvane._core, each defined in its own file.
#include <pybind11/pybind11.h>

namespace quorvane::python {

// The model, as the module's documentation states it.
inline constexpr char kModelDoc[] = R"(The model (fixed by design; it is not Newtonian gravity):
  - three bodies of mass 1; each step advances the clock t by 0.001 (the
    extended value nearest it), and a run to end time E steps until t >= E;
  - each axis (x, y, z) on its own: with d = p_i - p_j for the pairs (1, 2),
    (2, 3), (3, 1), the pair's term T_ij = ((|d| * G) / (d * d)) * d has the
    magnitude G whatever the distance, its sign following the pair's order
    on that axis; a1 = T12 + T31, a2 = T12 + T23, a3 = T23 + T31;
  - each velocity gains its acceleration times the elapsed clock t (not the
    step): u = a * t + u; then p = (t * t * a) / 2 + (u * t + p);
  - a collision is two bodies closer than 0.00000001 on one axis, tested
    before that axis moves: a state with two bodies level on an axis (a
    planar state) collides in step 1.
Every operation is one 80-bit extended operation, in this order.)";

// Run, Trajectory and run().
void BindRun(pybind11::module_& module);
// Simulation.
void BindSimulation(pybind11::module_& module);
// ensemble() and the checks of its arguments.
void BindEnsemble(pybind11::module_& module);

}  // namespace quorvane::python
