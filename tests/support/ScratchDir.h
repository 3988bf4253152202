// Test helpers: a scratch working directory, and reading a file whole.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

// A new empty directory under /tmp, made the working directory for the
// object's lifetime; afterwards the previous one is restored and the
// directory removed, whatever its permissions were left at.
class TScratchDir {
public:
    TScratchDir()
        : Previous(std::filesystem::current_path())
    {
        char pattern[] = "/tmp/lumak3-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        Dir = pattern;
        std::filesystem::current_path(Dir);
    }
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
