// Writes the wall model (WallModel.h) for scripts that run the viewer on a large wall:
//
//     kelvane_wall_model [--decimals N] [--plain] PATH COLUMNSxROWS
//
// Only the OBJ file: the run keeps the scene's own material library beside it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/WallModel.h"

int main(int argc, char** argv)
{
    WallText text;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const std::string option = argv[at];
        if (option == "--plain")
            text.plain = true;
        else if (option == "--decimals" && at + 1 < argc)
            text.decimals = std::atoi(argv[++at]);
        else
            break;
    }
    WallGrid grid{0, 0};
    if (argc - at != 2 || std::sscanf(argv[at + 1], "%ldx%ld", &grid.columns, &grid.rows) != 2 || grid.columns < 1 ||
        grid.rows < 1 || text.decimals < 0 || text.decimals > 9) {
        std::fprintf(stderr, "usage: %s [--decimals N] [--plain] PATH COLUMNSxROWS\n", argv[0]);
        return 2;
    }
    if (!writeWallModel(argv[at], grid, text)) {
        std::fprintf(stderr, "could not write %s\n", argv[at]);
        return 1;
    }
    return 0;
}
