#include "ui/resources.h"

#include <QtGlobal>

// The resources live in a static library: referencing them here keeps the
// linker from dropping them.
static void initVantrelResources() {
    Q_INIT_RESOURCE(vantrel);
}

namespace vantrel::ui {

void initResources() {
    initVantrelResources();
}

} // namespace vantrel::ui
