# The option QUORVANE_BUILD_PYTHON, on by default where the Python module can
# be built: pybind11 and Python's headers found, a long double that is the
# 80-bit format numpy's longdouble shares (x86 and x86-64, not a cross build),
# and the hardware backend (the portable one links MPFR's static archive,
# which a shared module cannot hold). The module is built for Debian's
# python3, whose numpy and Dask install-deps installs, not for another Python
# that comes first on the PATH.
set(python_default OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT QUORVANE_PORTABLE_EXTENDED
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module is built for")
  endif()
  find_package(Python 3 COMPONENTS Interpreter Development.Module QUIET)
  if(Python_FOUND)
    set(PYBIND11_FINDPYTHON ON)
    find_package(pybind11 CONFIG QUIET)
  endif()
  if(Python_FOUND AND pybind11_FOUND)
    set(python_default ON)
  endif()
endif()
option(QUORVANE_BUILD_PYTHON
       "Build the Python module (needs pybind11 and Python 3 headers, x86, the hardware backend)"
       ${python_default})
if(QUORVANE_BUILD_PYTHON)
  if(QUORVANE_PORTABLE_EXTENDED)
    message(FATAL_ERROR "The Python module needs the hardware backend: configure with "
                        "-DQUORVANE_BUILD_PYTHON=OFF or without QUORVANE_PORTABLE_EXTENDED")
  endif()
  find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 CONFIG REQUIRED)
endif()
