// File names as the operating system holds them: byte strings, which not
// every QString can name exactly.
#pragma once

#include <QString>

namespace vantrel {

} // namespace vantrel
