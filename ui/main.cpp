// vantrel [GAME_DIR] [FILE]: the editor, started in the game directory,
// with a physics file or a pack to load onto its pages.

#include "ui/editormain.h"

int main(int argc, char** argv) {
    return vantrel::ui::runEditor(argc, argv);
}
