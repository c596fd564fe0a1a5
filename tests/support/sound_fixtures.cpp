#include "sound_fixtures.h"

#include <sndfile.h>

#include <memory>

namespace vokora::test {
namespace {

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

template <typename Sample, typename Write>
std::string writeWith(const std::filesystem::path& path, int format, int rate, int channels,
                      std::span<const Sample> samples, Write write) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info)) return "libsndfile cannot write this format";
    std::unique_ptr<SNDFILE, Closer> file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) return sf_strerror(nullptr);
    const auto frames =
        static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    if (frames != 0 && write(file.get(), samples.data(), frames) != frames) {
        return sf_strerror(file.get());
    }
    if (sf_close(file.release()) != 0) return "cannot close " + path.string();
    return "";
}

}  // namespace

std::string writeSoundFile(const std::filesystem::path& path, int format, int rate, int channels,
                           std::span<const double> samples) {
    return writeWith(path, format, rate, channels, samples, sf_writef_double);
}

std::string writeSoundFile(const std::filesystem::path& path, int format, int rate, int channels,
                           std::span<const std::int16_t> samples) {
    return writeWith(path, format, rate, channels, samples, sf_writef_short);
}

SoundBytes soundFileBytes(const std::filesystem::path& dir, int format, int rate, int channels,
                          std::span<const std::int16_t> samples) {
    const std::filesystem::path path = dir / "sound.tmp";
    SoundBytes out;
    out.error = writeSoundFile(path, format, rate, channels, samples);
    if (out.error.empty()) out.bytes = readFile(path);
    std::filesystem::remove(path);
    return out;
}

}  // namespace vokora::test
