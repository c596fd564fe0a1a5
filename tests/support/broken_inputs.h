#pragma once

// Broken and hostile inputs, each with what the conversion must make of it: a valid stream, or
// a refusal with a one-line reason. Shared by the in-process test and the process tests.

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vokora::test {

struct BrokenInput {
    enum class Kind { file, directory, fifo };
    std::string name;  // unique; letters, digits and underscores
    Bytes bytes;       // the file's content (Kind::file)
    Kind kind = Kind::file;
    // "" when a valid stream is expected; else the reason, exactly: the conversion's for a
    // file, InputFile's for a directory or a FIFO.
    std::string error;
};

// Every case, in groups: headers cut at every byte offset, 0 and 0xFFFFFFFF in every size
// field, format fields out of range, chunks that run past the end, empty files, paths that are
// not regular files.
const std::vector<BrokenInput>& brokenInputs();
const BrokenInput& brokenInput(const std::string& name);

// Makes the input of `c` as `dir`/`name` (a file, a directory or a FIFO).
std::filesystem::path makeBrokenInput(const std::filesystem::path& dir, const std::string& name,
                                      const BrokenInput& c);

}  // namespace vokora::test
