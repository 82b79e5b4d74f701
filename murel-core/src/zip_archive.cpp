#include "core/zip_archive.h"

#include <zip.h>

#include <array>

#include "base/scope_exit.h"

namespace murel {
namespace {

using Source = std::unique_ptr<zip_source_t, decltype(&zip_source_free)>;
using Zip = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// The library's default is the slowest level, which gains little on logs.
constexpr zip_uint32_t kDeflateLevel = 6;

Source source_over(ByteView bytes) {
  return {zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr), zip_source_free};
}

Result<Zip> open_source(const Source& source, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  const ScopeExit release([&] { zip_error_fini(&error); });
  Zip zip(zip_open_from_source(source.get(), flags, &error), zip_discard);
  if (!zip) {
    return fail("{}", zip_error_strerror(&error));
  }
  // The archive has taken over the caller's reference.
  zip_source_keep(source.get());
  return zip;
}

Result<> add_file(zip_t* zip, const ZipFile& file) {
  Source contents = source_over(bytes_of(file.contents));
  const zip_int64_t index = zip_file_add(zip, file.name.c_str(), contents.get(), ZIP_FL_ENC_UTF_8);
  if (index >= 0) {
    zip_source_keep(contents.get());
  }
  if (index < 0 || zip_set_file_compression(zip, index, ZIP_CM_DEFLATE, kDeflateLevel) != 0) {
    return fail("{}: {}", file.name, zip_strerror(zip));
  }
  return {};
}

Result<Bytes> contents_of(zip_source_t* source) {
  zip_stat_t stat;
  if (zip_source_stat(source, &stat) == 0 && zip_source_open(source) == 0) {
    const ScopeExit close([source] { zip_source_close(source); });
    Bytes bytes(stat.size);
    if (std::cmp_equal(zip_source_read(source, bytes.data(), bytes.size()), bytes.size())) {
      return bytes;
    }
  }
  return fail("{}", zip_error_strerror(zip_source_error(source)));
}

// The library writes nothing for an archive without entries.
Bytes empty_archive() {
  constexpr size_t kEndRecordSize = 22;
  Bytes archive{'P', 'K', 5, 6};
  archive.resize(kEndRecordSize);
  return archive;
}

bool is_symbolic_link(zip_t* zip, uint64_t index) {
  constexpr zip_uint32_t kTypeMask = 0170000;
  constexpr zip_uint32_t kLinkType = 0120000;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  return zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
         system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLinkType;
}

}  // namespace

Result<Bytes> write_zip(const std::vector<ZipFile>& files) {
  if (files.empty()) {
    return empty_archive();
  }
  const Source target = source_over({});
  Result<Zip> zip = open_source(target, ZIP_TRUNCATE);
  MUREL_TRY(zip);
  for (const ZipFile& file : files) {
    MUREL_TRY(add_file(zip->get(), file));
  }
  // Closing frees the archive, but only when it succeeds.
  zip_t* const closing = zip->release();
  if (zip_close(closing) != 0) {
    zip->reset(closing);
    return fail("{}", zip_strerror(closing));
  }
  return contents_of(target.get());
}

struct ZipReader::Archive {
  Zip zip;
  std::vector<Entry> files{};
};

ZipReader::ZipReader(std::unique_ptr<Archive> archive) : archive_(std::move(archive)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

Result<ZipReader> ZipReader::open(ByteView archive) {
  // The library would take no bytes for a new archive.
  if (archive.empty()) {
    return fail("Not a zip archive");
  }
  Result<Zip> zip = open_source(source_over(archive), ZIP_RDONLY);
  MUREL_TRY(zip);
  std::vector<Entry> files;
  for (uint64_t index = 0; std::cmp_less(index, zip_get_num_entries(zip->get(), 0)); ++index) {
    const char* const text = zip_get_name(zip->get(), index, 0);
    if (text == nullptr) {
      return fail("{}", zip_strerror(zip->get()));
    }
    std::string name = text;
    if (!name.ends_with('/') && !name.ends_with('\\') && !is_symbolic_link(zip->get(), index)) {
      files.push_back({index, std::move(name)});
    }
  }
  return ZipReader(std::make_unique<Archive>(Archive{std::move(*zip), std::move(files)}));
}

const std::vector<ZipReader::Entry>& ZipReader::files() const { return archive_->files; }

Result<std::string> ZipReader::read(const Entry& entry, size_t max_size) {
  zip_file_t* const file = zip_fopen_index(archive_->zip.get(), entry.index, 0);
  if (file == nullptr) {
    return fail("{}", zip_strerror(archive_->zip.get()));
  }
  const ScopeExit close([file] { zip_fclose(file); });
  std::string contents;
  std::array<char, 16384> buffer{};
  for (;;) {
    const zip_int64_t count = zip_fread(file, buffer.data(), buffer.size());
    if (count < 0) {
      return fail("{}", zip_file_strerror(file));
    }
    if (count == 0) {
      return contents;
    }
    if (contents.size() + count > max_size) {
      return fail("entry is larger than {} bytes", max_size);
    }
    contents.append(buffer.data(), count);
  }
}

}  // namespace murel
