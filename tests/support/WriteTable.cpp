// write_table FIRST COUNT DIR [every|compare|csv|compare-csv]: the table run
// of the two texts as the window reads them, writing LUMAK3.REZ in DIR, for
// comparing the tables of two builds; with "every", the equinox found for
// every year, with "compare", the compare table, with "csv" and
// "compare-csv" those tables as CSV.  Ends with 1 and the error's text when
// the run fails.
#include "TableRun.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

int main(int argc, char** argv)
{
    const std::string_view how = argc == 5 ? argv[4] : "";
    if (argc < 4 || argc > 5
        || (argc == 5 && how != "every" && how != "compare" && how != "csv"
            && how != "compare-csv")) {
        std::cerr << "usage: write_table FIRST COUNT DIR [every|compare|csv|compare-csv]\n";
        return 2;
    }
    // Joined before the program ends, as the program's own are.
    const TRunThreads threads;
    try {
        std::filesystem::current_path(argv[3]);
        TTableOutput output;
        output.Kind = how.substr(0, 7) == "compare" ? TTableKind::Compare : TTableKind::Easter;
        output.Format = how.ends_with("csv") ? TTableFormat::Csv : TTableFormat::Text;
        EasterTableRun(
            ReadYears(argv[1], argv[2]), nullptr, output, TRunOptions { how == "every" });
    } catch (const std::exception& error) {
        std::cerr << "write_table: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
