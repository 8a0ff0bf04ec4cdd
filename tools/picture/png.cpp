// The PNG writer: the container written here, the pixels filtered here and
// deflated by zlib. A map is written in bands of rows, each filtered and
// deflated on its own, so that the bands of one image can be compressed on
// many threads at once and joined, in order, into the one zlib stream of the
// image data: every band but the last ends on a byte boundary (a sync flush),
// the last ends the stream, and the Adler-32 of the whole is combined from the
// bands'.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "hostkit/errors.h"
#include "hostkit/output_file.h"
#include "picture/image.h"

namespace nodehost {

namespace {

// zlib's level 2 rather than its default 6: files about 14 % larger, and a band
// compresses 2.5 times as fast (30 MB/s of pixels a thread here).
constexpr int kCompressionLevel = 2;
// A band holds about this many bytes of pixels: enough for zlib's window to pay,
// few enough that a map's bands spread over every thread.
constexpr std::size_t kBandBytes = std::size_t{128} << 10;
constexpr int kMostBandRows = 64;

// The filter types of PNG's method 0.
enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Filters `row` (with `above`, the row before it) by `kFilter` into `out`;
// returns the sum of the filtered bytes taken as signed, whose smallest picks
// the filter (the heuristic that libpng and libspng use). The first pixel,
// which has nothing to its left, apart, so that the loop over the rest has no
// branch and the compiler can vectorise it.
template <Filter kFilter>
std::uint32_t FilterRowBy(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                          std::size_t pixelBytes, std::uint8_t* out) {
  const auto filterByte = [&](std::size_t i, int left, int upLeft) {
    const int up = above[i];
    int predicted = 0;
    if constexpr (kFilter == kSub) predicted = left;
    if constexpr (kFilter == kUp) predicted = up;
    if constexpr (kFilter == kAverage) predicted = (left + up) / 2;
    if constexpr (kFilter == kPaeth) predicted = Paeth(left, up, upLeft);
    const auto value = static_cast<std::uint8_t>(row[i] - predicted);
    out[i] = value;
    return static_cast<std::uint32_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
  };
  std::uint32_t sum = 0;
  const std::size_t first = std::min(pixelBytes, length);
  for (std::size_t i = 0; i < first; ++i) sum += filterByte(i, 0, 0);
  for (std::size_t i = first; i < length; ++i) sum += filterByte(i, row[i - pixelBytes], above[i - pixelBytes]);
  return sum;
}

std::uint32_t FilterRow(Filter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                        std::size_t pixelBytes, std::uint8_t* out) {
  switch (filter) {
    case kNone: return FilterRowBy<kNone>(row, above, length, pixelBytes, out);
    case kSub: return FilterRowBy<kSub>(row, above, length, pixelBytes, out);
    case kUp: return FilterRowBy<kUp>(row, above, length, pixelBytes, out);
    case kAverage: return FilterRowBy<kAverage>(row, above, length, pixelBytes, out);
    case kPaeth: break;
  }
  return FilterRowBy<kPaeth>(row, above, length, pixelBytes, out);
}

void PutBigEndian(std::uint32_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// A deflate stream of one thread, reset for every band rather than made anew.
class Deflater {
 public:
  Deflater() {
    if (deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, -15, 7, Z_FILTERED) != Z_OK)
      throw Failure("cannot start a PNG encoder: out of memory");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // A raw deflate into `out`, of input that follows in pieces, `total` bytes
  // in all: ended on a byte boundary, or, with `last`, ending the stream.
  void Begin(std::size_t total, std::vector<std::uint8_t>& out) {
    deflateReset(&stream_);
    // Room for the worst case and the flush's few bytes.
    out.resize(deflateBound(&stream_, static_cast<uLong>(total)) + 16);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
  }
  void Add(const std::uint8_t* data, std::size_t length, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(length);
    const int status = deflate(&stream_, flush);
    if (status != (flush == Z_FINISH ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0)
      throw Failure("cannot deflate the PNG's pixels: " + std::string(stream_.msg != nullptr ? stream_.msg : "zlib error"));
  }
  void End(std::vector<std::uint8_t>& out) { out.resize(out.size() - stream_.avail_out); }

 private:
  z_stream stream_ = {};
};

}  // namespace

PngStream::PngStream(OutputFile& file, int width, int height, PixelFormat format,
                     const std::vector<std::pair<std::string, std::string>>& texts)
    : file_(file),
      format_(format),
      height_(height),
      rowBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(format))),
      bandRows_(static_cast<int>(std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(rowBytes_, 1), 1, kMostBandRows))) {
  if (width <= 0 || height <= 0) throw Failure("cannot encode an empty image as PNG");
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Put(kSignature, sizeof kSignature);
  std::uint8_t header[13] = {};
  PutBigEndian(static_cast<std::uint32_t>(width), header);
  PutBigEndian(static_cast<std::uint32_t>(height), header + 4);
  header[8] = format == PixelFormat::Grey16 ? 16 : 8;
  header[9] = format == PixelFormat::Rgb8 ? 2 : 0;  // truecolour or greyscale; no compression, filter or interlace options
  Chunk("IHDR", header, sizeof header);
  for (const auto& [keyword, text] : texts) {
    // A keyword is 1 to 79 printable Latin-1 characters; the text follows a NUL.
    if (keyword.empty() || keyword.size() > 79 || keyword.find('\0') != std::string::npos)
      throw Failure("cannot write the PNG text chunk \"" + keyword + "\": its keyword is not 1 to 79 characters");
    std::string data = keyword;
    data.push_back('\0');
    data += text;
    Chunk("tEXt", reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
}

PngStream::~PngStream() = default;

void PngStream::CompressBand(const std::uint8_t* rows, int firstRow, int count, Band& band) const {
  const std::size_t pixelBytes = static_cast<std::size_t>(BytesPerPixel(format_));
  const std::size_t length = rowBytes_;
  thread_local std::vector<std::uint8_t> swapped, filtered, trial, zeros;
  thread_local Deflater deflater;
  // The row above the band's first: none in this band, so zeros, as PNG has
  // above the image's first row.
  if (zeros.size() != length) zeros.assign(length, 0);
  const std::uint8_t* above = nullptr;
  trial.resize(length);
  // Each row filtered, then deflated at once: only a row of the band is held
  // filtered.
  filtered.resize(length + 1);
  band.length = static_cast<std::size_t>(count) * (length + 1);
  band.adler = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
  deflater.Begin(band.length, band.deflated);
  for (int r = 0; r < count; ++r) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(r) * length;
    if (format_ == PixelFormat::Grey16) {
      // PNG's samples are big-endian; the rows hold them in the host's order.
      swapped.resize(2 * length);
      std::uint8_t* to = swapped.data() + (r % 2) * length;
      for (std::size_t i = 0; i + 1 < length; i += 2) {
        std::uint16_t level;
        std::memcpy(&level, row + i, sizeof level);
        to[i] = static_cast<std::uint8_t>(level >> 8);
        to[i + 1] = static_cast<std::uint8_t>(level);
      }
      row = to;
    }
    // The first row of a band is filtered without the row above, which another
    // band holds: only None and Sub, except at the top of the image, where every
    // filter sees a row of zeros.
    const bool seesAbove = above != nullptr || firstRow == 0;
    const std::uint8_t* const up = above != nullptr ? above : zeros.data();
    std::uint8_t* out = filtered.data();
    Filter best = kNone;
    std::uint32_t bestSum = FilterRow(kNone, row, up, length, pixelBytes, out + 1);
    for (const Filter filter : {kSub, kUp, kAverage, kPaeth}) {
      if (filter != kSub && !seesAbove) break;
      const std::uint32_t sum = FilterRow(filter, row, up, length, pixelBytes, trial.data());
      if (sum < bestSum) {
        bestSum = sum;
        best = filter;
        std::copy(trial.begin(), trial.end(), out + 1);
      }
    }
    out[0] = best;
    above = row;
    band.adler = static_cast<std::uint32_t>(adler32(band.adler, out, static_cast<uInt>(length + 1)));
    const bool lastRow = r + 1 == count;
    deflater.Add(out, length + 1, !lastRow ? Z_NO_FLUSH : (firstRow + count == height_ ? Z_FINISH : Z_SYNC_FLUSH));
  }
  band.rows = count;
  deflater.End(band.deflated);
}

void PngStream::WriteBand(const Band& band) {
  // The zlib stream's header before the first band: deflate, a 32 KiB window,
  // the "fast" levels, no dictionary.
  static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x5E};
  const bool first = rowsDone_ == 0;
  rowsDone_ += band.rows;
  adler_ = first ? band.adler
                 : static_cast<std::uint32_t>(adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.length)));
  const std::size_t length = band.deflated.size() + (first ? sizeof kZlibHeader : 0);
  std::uint8_t head[8];
  PutBigEndian(static_cast<std::uint32_t>(length), head);
  std::memcpy(head + 4, "IDAT", 4);
  uLong crc = crc32(0, head + 4, 4);
  Put(head, sizeof head);
  if (first) {
    crc = crc32(crc, kZlibHeader, sizeof kZlibHeader);
    Put(kZlibHeader, sizeof kZlibHeader);
  }
  crc = crc32(crc, band.deflated.data(), static_cast<uInt>(band.deflated.size()));
  Put(band.deflated.data(), band.deflated.size());
  std::uint8_t tail[4];
  PutBigEndian(static_cast<std::uint32_t>(crc), tail);
  Put(tail, sizeof tail);
}

void PngStream::Row(const std::uint8_t* pixels) {
  pending_.insert(pending_.end(), pixels, pixels + rowBytes_);
  if (++pendingRows_ < bandRows_ && rowsDone_ + pendingRows_ < height_) return;
  CompressBand(pending_.data(), rowsDone_, pendingRows_, band_);
  WriteBand(band_);
  pendingRows_ = 0;
  pending_.clear();
}

void PngStream::Finish() {
  // The stream's Adler-32 in an IDAT of its own, then the end.
  std::uint8_t adler[4];
  PutBigEndian(adler_, adler);
  Chunk("IDAT", adler, sizeof adler);
  Chunk("IEND", nullptr, 0);
}

void PngStream::Chunk(const char* type, const std::uint8_t* data, std::size_t length) {
  std::uint8_t head[8];
  PutBigEndian(static_cast<std::uint32_t>(length), head);
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));
  std::uint8_t tail[4];
  PutBigEndian(static_cast<std::uint32_t>(crc), tail);
  Put(head, sizeof head);
  if (length > 0) Put(data, length);
  Put(tail, sizeof tail);
}

void PngStream::Put(const void* data, std::size_t length) {
  errno = 0;
  if (std::fwrite(data, 1, length, file_.Stream()) == length) return;
  file_.Fail(errno != 0 ? errno : EIO);
}

void WritePng(const std::string& path, const Image& image) {
  static_assert(sizeof(Rgb) == 3);
  OutputFile file(path);
  PngStream png(file, image.width, image.height, PixelFormat::Rgb8);
  for (int y = 0; y < image.height; ++y)
    png.Row(reinterpret_cast<const std::uint8_t*>(image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)));
  png.Finish();
  file.Commit();
}

}  // namespace nodehost
