/*
 * Builds a zip archive in a string and reads one back. ZipArchive goes through the entries once:
 * it appends each local header, name and packed data to the output and gathers the matching
 * directory record in a second string, which goes after the last entry, followed by the end
 * record. ReadZipArchive walks the other way, from the end record to the directory and from there
 * to each entry's data. Its fixed offsets mirror the order in which ZipArchive puts the fields, so
 * the two must change together.
 */
#include "platform/zip_archive.h"

#include <zlib.h>

#include <stdexcept>

namespace kl {
namespace {

// Low byte first, as zip stores its numbers: 0x0403 becomes the bytes 03 04.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

uint32_t Get16(const std::string& in, size_t at) {
  // Without the uint8_t casts a char of 0xff could be read as -1 and fill the upper bits. The
  // caller must have checked that both bytes exist.
  return static_cast<uint8_t>(in[at]) | static_cast<uint32_t>(static_cast<uint8_t>(in[at + 1]))
                                            << 8;
}

uint32_t Get32(const std::string& in, size_t at) { return Get16(in, at) | Get16(in, at + 2) << 16; }

// Raw deflate, as the zip format holds it (no zlib header).
std::string Deflate(const std::string& data) {
  z_stream z{};
  // The minus sign in -15 asks zlib for raw deflate; 15 stands for a 32 KB window. Inflate must
  // pass the same value.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot compress");
  }
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can complete the
  // stream; the resize below cuts the unused rest.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot compress");
  return out;
}

// The size is the one the directory states: a stream that ends short of it or needs more room
// gives an empty string. So does an entry that really is empty, which is why the caller checks
// size and checksum afterwards.
std::string Inflate(const std::string& data, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  std::string out(size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END && z.total_out == size ? out : std::string();
}

uint32_t Crc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Written low byte first, each of the three signatures starts with the letters "PK" in the file.
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kVersion = 20;       // 2.0: deflate
constexpr uint32_t kUtf8Names = 0x800;  // general purpose flag 11
constexpr uint32_t kDeflated = 8;

}  // namespace

std::string ZipArchive(const std::vector<TZipEntry>& entries, const std::tm& stamp) {
  // Hours start at bit 11, minutes at bit 5, and seconds count in steps of two: 14:30:21 gives
  // 28672 + 960 + 10 = 29642, which reads back as 14:30:20.
  const uint32_t dos_time = (stamp.tm_hour << 11) | (stamp.tm_min << 5) | (stamp.tm_sec / 2);
  // DOS years count from 1980, tm years from 1900 and tm months from 0: 15 January 2027 gives (47
  // << 9) + (1 << 5) + 15 = 24111. The format has no years before 1980.
  const uint32_t dos_date =
      ((stamp.tm_year + 1900 - 1980) << 9) | ((stamp.tm_mon + 1) << 5) | stamp.tm_mday;
  std::string out, directory;
  for (const TZipEntry& e : entries) {
    const std::string packed = Deflate(e.Data);
    // Taken before the local header is appended, so it is the position where that header starts.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.Data);
    // These 24 bytes stand in the same order in the local header and in the directory record, so
    // one lambda writes both.
    auto common = [&](std::string& to) {
      Put16(to, kUtf8Names);
      Put16(to, kDeflated);
      Put16(to, dos_time);
      Put16(to, dos_date);
      Put32(to, crc);
      Put32(to, static_cast<uint32_t>(packed.size()));
      Put32(to, static_cast<uint32_t>(e.Data.size()));
      Put16(to, static_cast<uint32_t>(e.Name.size()));
      Put16(to, 0);  // no extra field
    };
    Put32(out, kLocalHeader);
    Put16(out, kVersion);
    common(out);
    out += e.Name;
    out += packed;

    // The fixed part of this record is 46 bytes, that of the local header 30; ReadZipArchive
    // counts on both.
    Put32(directory, kCentralHeader);
    Put16(directory, kVersion);  // made by: MS-DOS, 2.0
    Put16(directory, kVersion);
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += e.Name;
  }
  const uint32_t directory_at = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, kEndOfDirectory);
  Put16(out, 0);
  Put16(out, 0);
  // The count goes in twice: entries on this disk and entries in the whole archive, the same for a
  // single disk.
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_at);
  // The archive comment has length zero, so the end record is exactly the last 22 bytes.
  Put16(out, 0);
  return out;
}

std::vector<TZipEntry> ReadZipArchive(const std::string& bytes) {
  std::vector<TZipEntry> entries;
  // Looks for the end record only at its place without an archive comment; an archive with one is
  // turned down. An archive of no entries also gives an empty list.
  if (bytes.size() < 22 || Get32(bytes, bytes.size() - 22) != kEndOfDirectory) return {};
  const size_t count = Get16(bytes, bytes.size() - 12);
  size_t at = Get32(bytes, bytes.size() - 6);
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > bytes.size() || Get32(bytes, at) != kCentralHeader) return {};
    const uint32_t crc = Get32(bytes, at + 16);
    const size_t packed = Get32(bytes, at + 20), size = Get32(bytes, at + 24);
    const size_t name_size = Get16(bytes, at + 28);
    const size_t skip = name_size + Get16(bytes, at + 30) + Get16(bytes, at + 32);
    const size_t local = Get32(bytes, at + 42);
    if (Get16(bytes, at + 10) != kDeflated || local + 30 > bytes.size()) return {};
    // The data follows the local header's own name and extra field, whose lengths are read there,
    // not in the directory. With the header at 0 and the name "a.txt" the data starts at 30 + 5 =
    // 35.
    const size_t data_at = local + 30 + Get16(bytes, local + 26) + Get16(bytes, local + 28);
    if (data_at + packed > bytes.size()) return {};
    TZipEntry e{bytes.substr(at + 46, name_size), Inflate(bytes.substr(data_at, packed), size)};
    // One entry that does not match its size or checksum rejects the whole archive, not just that
    // entry.
    if (Crc32(e.Data) != crc || e.Data.size() != size) return {};
    entries.push_back(std::move(e));
    at += 46 + skip;
  }
  return entries;
}

}  // namespace kl
