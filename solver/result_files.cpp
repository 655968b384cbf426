/*
 * Moves whole files between disk and memory as raw bytes, so line endings pass unchanged. Writing
 * and clean-up build the temporary name through one helper, so a leftover can be found again from
 * its result's suffix. Reading reports failure by its return value, writing throws, and clearing
 * ignores errors.
 */
#include "result_files.h"

#include "contract/solver_contract.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvalis::solver {

namespace {
std::filesystem::path temporaryFor(const std::filesystem::path &path) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    return tmp;
}
} // namespace

bool readWholeFile(const std::filesystem::path &path, std::string &text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return false;
    }
    std::ostringstream ss;
    // An empty file gives an empty text and still counts as read.
    ss << f.rdbuf();
    text = ss.str();
    return true;
}

void writeFileAtomic(const std::filesystem::path &path, const std::string &text) {
    const std::filesystem::path tmp = temporaryFor(path);
    {
        // The inner scope closes the stream before the rename, which Windows can refuse for an
        // open file.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) {
            throw std::runtime_error("Error: cannot create \"" + tmp.string() + "\"");
        }
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes buffered bytes out now, so that a full disk shows in the stream state before the
        // old target is replaced.
        f.flush();
        if (!f) {
            f.close();
            std::filesystem::remove(tmp);
            throw std::runtime_error("Error: cannot write \"" + tmp.string() + "\"");
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The non-throwing overload keeps a failed removal from hiding the error thrown below.
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("Error: cannot replace \"" + path.string() + "\"");
    }
}

void removeResultFiles(const std::filesystem::path &folder, const std::string &name) {
    std::error_code ec;
    for (const char *suffix : SolverContract::ResultSuffixes) {
        std::filesystem::remove(folder / (name + suffix), ec);
    }
}

void removeTemporaryFiles(const std::filesystem::path &folder, const std::string &name) {
    std::error_code ec;
    for (const char *suffix : SolverContract::ResultSuffixes) {
        std::filesystem::remove(temporaryFor(folder / (name + suffix)), ec);
    }
}

} // namespace orvalis::solver
