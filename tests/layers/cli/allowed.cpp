// Not built: every include the layer check must let pass.
#include "buildinfo.h"
#include "cli/command.h"
#include "fileio/fileio.h"
#include "gamefile/gameexe.h"
#include "model/parameters.h"
#include "packfile/pack.h"
#include "physfile/physfile.h"
#include <QtCore/QString>
