// On Windows, the dump's standard output in binary mode: its lines end in
// "\n" alone, as the Linux builds' do, so that the two compare byte for byte.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const int binary_output = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
