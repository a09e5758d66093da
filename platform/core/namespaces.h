// The namespaces of Stashfix's libraries, and which library sees which:
// each library's namespace (stashfix::core, stashfix::fat, ...) takes in the
// namespaces of the libraries it links, as CMake links them (stashfix_layer
// in CMakeLists.txt), so that its code names theirs as it includes them. The
// includes keep pointing one way (unit.layers): a name of a library that a
// library may not use is never declared where that library's code is read.
#pragma once

namespace stashfix::core {}
namespace stashfix::fat {
using namespace core;
}
namespace stashfix::host {
using namespace core;
}
namespace stashfix::drives {
using namespace core;
using namespace fat;
using namespace host;
}  // namespace stashfix::drives
namespace stashfix::pc {
using namespace core;
using namespace drives;
}  // namespace stashfix::pc
namespace stashfix::run {
using namespace pc;
}
namespace stashfix::scan {
using namespace run;
}
namespace stashfix::report {
using namespace scan;
}
namespace stashfix::jobs {
using namespace scan;
}
namespace stashfix::app {
using namespace report;
using namespace jobs;
}  // namespace stashfix::app
namespace stashfix::dos {
using namespace pc;
}
