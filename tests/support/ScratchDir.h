// Test helpers: a scratch working directory, reading a file whole, and the
// names a directory holds.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// A new empty directory under /tmp, or Windows' temporary directory, (or
// another parent), made the working directory for the object's lifetime;
// afterwards the previous one is restored and the directory removed,
// whatever its permissions were left at.
class TScratchDir {
public:
#ifdef _WIN32
    explicit TScratchDir(
        const std::filesystem::path& parent = std::filesystem::temp_directory_path())
        : Previous(std::filesystem::current_path())
    {
        std::random_device random;
        for (int attempt = 0; Dir.empty(); ++attempt) {
            const auto candidate = parent / ("lumak3-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                Dir = candidate;
            else if (attempt == 100)
                throw std::system_error(EEXIST, std::generic_category(), "create_directory");
        }
        std::filesystem::current_path(Dir);
    }
#else
    explicit TScratchDir(const std::string& parent = "/tmp")
        : Previous(std::filesystem::current_path())
    {
        std::string pattern = parent + "/lumak3-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        Dir = pattern;
        std::filesystem::current_path(Dir);
    }
#endif
    ~TScratchDir()
    {
        std::error_code ec;
        std::filesystem::current_path(Previous, ec);
        std::filesystem::permissions(
            Dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(Dir, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::filesystem::path& Path() const
    {
        return Dir;
    }

private:
    std::filesystem::path Previous;
    std::filesystem::path Dir;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names of what a directory holds, hidden ones included, sorted.
inline std::vector<std::string> Entries(const std::filesystem::path& dir = ".")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
