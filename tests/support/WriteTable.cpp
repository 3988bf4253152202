// write_table FIRST COUNT DIR: the table run of the two texts, writing
// LUMAK3.REZ in DIR, for comparing the tables of two builds.  Ends with 1
// and the error's text when the run fails.
#include "Lumak3Unit1.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: write_table FIRST COUNT DIR\n";
        return 2;
    }
    try {
        std::filesystem::current_path(argv[3]);
        EasterTableRun(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "write_table: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
