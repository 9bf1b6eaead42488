// Loads one file into a StringList and exits: timed whole by bench/alternate in
// scripts/bench.sh, so that the figure includes what a fresh process pays
// for memory it has never touched. read_once.cpp is its yardstick.
#include <cstdio>
#include <string>

#include "analysis/errors.h"
#include "analysis/line_store.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: load_once FILE\n", stderr);
        return 64;
    }
    keycheck::StringList store;
    try {
        store.LoadFromFile(argv[1]);
    } catch (const keycheck::Exception& error) {
        std::fprintf(stderr, "load_once: %s\n", error.Message().c_str());
        return 2;
    }
    // The first line is read so that loading is used, as the analysis would.
    return store.Line(0).size() == 0xFFFFFFFFu ? 1 : 0;
}
