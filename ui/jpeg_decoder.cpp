#include "ui/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
// jerror.h after jpeglib.h: its error codes and ERREXIT macros.
#include <jerror.h>

namespace quorvane {
namespace {

// libjpeg's error manager extended with the place to return to: libjpeg's own
// error_exit ends the process, this one jumps back into DecodeJpeg.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf return_point;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ReturnOnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  manager->base.format_message(info, manager->message);
  std::longjmp(manager->return_point, 1);
}

// A warning (level -1) means corrupt or missing data, which libjpeg would
// otherwise paper over; it fails the decode. Trace messages are ignored.
void FailOnWarning(j_common_ptr info, int level) {
  if (level < 0) ReturnOnError(info);
}

// All that the decode touches between setjmp and a possible longjmp lives in
// this object, outside the frame that calls setjmp, so no local of that frame
// changes in between.
struct Decoder {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  QImage image;
};

// Returns false with errors.message set when libjpeg reports a fault.
bool Decode(Decoder& decoder, const unsigned char* data, unsigned long size) {
  jpeg_decompress_struct& info = decoder.info;
  info.err = jpeg_std_error(&decoder.errors.base);
  decoder.errors.base.error_exit = ReturnOnError;
  decoder.errors.base.emit_message = FailOnWarning;
  if (setjmp(decoder.errors.return_point) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  if (info.num_components != 1 && info.num_components != 3) {
    ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  }
  if (std::size_t{info.image_width} * info.image_height > kMaxJpegPixels) {
    ERREXIT1(&info, JERR_IMAGE_TOO_BIG, info.image_width);
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  decoder.image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                         QImage::Format_RGB888);
  if (decoder.image.isNull()) ERREXIT1(&info, JERR_OUT_OF_MEMORY, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = decoder.image.scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

DecodedJpeg DecodeJpeg(std::span<const std::byte> bytes) {
  if (bytes.empty()) return {QImage(), QStringLiteral("no picture data")};
  Decoder decoder;
  const bool decoded = Decode(decoder, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<unsigned long>(bytes.size()));
  if (!decoded) return {QImage(), QString::fromLocal8Bit(decoder.errors.message)};
  return {std::move(decoder.image), QString()};
}

}  // namespace quorvane
