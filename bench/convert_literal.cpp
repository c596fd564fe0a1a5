// convert-literal IN.wav OUT: the AnalysisStream by the literal conversion (every stage one
// sample at a time, exactly as specified), to check the fast path on whole benchmark files.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "audio/byte_io.h"
#include "audio/convert.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: convert-literal IN.wav OUT\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        std::perror("convert-literal");
        return 1;
    }
    vokora::FdSource source(in);
    vokora::FdSink sink(out);
    const vokora::ConversionResult result = vokora::convertInputLiteral(source, sink);
    if (result.status != vokora::ConversionStatus::converted || !sink.flush()) {
        std::fprintf(stderr, "convert-literal: %s\n", result.reason.c_str());
        return 1;
    }
    return ::close(out) == 0 ? 0 : 1;
}
