// The format records a capture device speaks in, with the layouts and field
// names of the Windows multimedia headers: the engine stores its requested
// formats in them and hands copies to the devices' stream configuration.
#pragma once

#include <cstdint>

namespace media {

using REFERENCE_TIME = std::int64_t;  // 100-nanosecond units

struct RECT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

#pragma pack(push, 1)
struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

enum class MajorType { None, Video, Audio, Interleaved };
enum class SubType { None, RGB1, RGB4, RGB8, RGB565, RGB24, RGB32, PCM };
enum class FormatType { None, VideoInfo, WaveFormatEx };

// A media type with its format block held by value: a copy carries its own
// copy of the format, and nothing is ever freed through it.
struct AM_MEDIA_TYPE {
    MajorType majortype = MajorType::None;
    SubType subtype = SubType::None;
    bool bFixedSizeSamples = false;
    FormatType formattype = FormatType::None;
    VIDEOINFOHEADER video;  // the format block when formattype is VideoInfo
    WAVEFORMATEX audio;     // the format block when formattype is WaveFormatEx
};

// The frame rate a frame time stands for; 0 when the time is not positive.
inline double frameRateOf(REFERENCE_TIME avgTimePerFrame) {
    return avgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(avgTimePerFrame) : 0.0;
}

}  // namespace media
