// write_table FIRST COUNT DIR [every]: the table run of the two texts as the
// window reads them, writing LUMAK3.REZ in DIR, for comparing the tables of
// two builds; with "every", the equinox found for every year.  Ends with 1
// and the error's text when the run fails.
#include "Lumak3Unit1.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    const bool every = argc == 5 && std::string_view(argv[4]) == "every";
    if (argc != 4 && !every) {
        std::cerr << "usage: write_table FIRST COUNT DIR [every]\n";
        return 2;
    }
    try {
        std::filesystem::current_path(argv[3]);
        EasterTableRun(ReadYears(argv[1], argv[2]), nullptr, {}, TRunOptions { every });
    } catch (const std::exception& error) {
        std::cerr << "write_table: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
