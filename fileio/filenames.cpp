#include "fileio/filenames.h"

namespace vantrel {

} // namespace vantrel
