/*
 * Encodes text as a QR symbol at level M with libqrencode, scales it onto a fixed 320x320
 * grayscale PNG that libpng writes into memory, and returns that as a base64 data URL. A failure
 * in either library gives an empty string.
 */
#include <png.h>
#include <qrencode.h>

#include <memory>
#include <string>
#include <vector>

#include "api/lan.h"
#include "util/ids.h"

namespace tavro::api {
namespace {

constexpr int kSize = 320;
constexpr int kQuiet = 4;  // modules of white border the readers expect

// libpng's write callback: appends each chunk to the std::string registered as the io pointer.
void appendPng(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), len);
}

}  // namespace

std::string qrDataURL(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) return {};
  // The symbol plus a quiet zone on each side, e.g. a width-25 symbol gives 33 modules across.
  const int modules = code->width + 2 * kQuiet;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  std::string out;
  // libpng reports errors by jumping back here, which frees both structs and returns empty.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendPng, nullptr);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(kSize);
  for (int y = 0; y < kSize; ++y) {
    // Integer scaling maps each pixel to a module, shifted so the quiet zone comes out negative:
    // with 33 modules, pixel 0 gives -4 (white) and pixel 40 gives 40*33/320-4 = 0, the symbol's
    // first module.
    int my = y * modules / kSize - kQuiet;
    for (int x = 0; x < kSize; ++x) {
      int mx = x * modules / kSize - kQuiet;
      bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                  (code->data[my * code->width + mx] & 1);
      row[x] = dark ? 0 : 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "data:image/png;base64," + base64Std(out);
}

}  // namespace tavro::api
