// Not built: the physics file reaching across into the game executable,
// beside it in the same layer, which the layer check must refuse.
#include "gamefile/exemap.h"
#include "model/parameters.h"
#include <QFile>
