/*
 * Decodes PNG and JPEG data from memory into a juce::Image. Both decoders compare the size in the
 * header with maxSide, then decode to RGBA with four bytes per pixel and pass that to one shared
 * conversion. The PNG side works with return codes, while the JPEG side turns libjpeg's fatal
 * errors into a jump back into readJpeg. Failures end in an invalid image, after the library's
 * state is released.
 */
#include "gui/framework/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace vantrel
{
namespace
{
juce::Image imageFromRgba (const unsigned char* rgba, int w, int h, bool alpha)
{
    // The image is created uncleared, which is fine because the loop below writes every pixel.
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, more than an int holds.
        const auto* src = rgba + (size_t) y * (size_t) w * 4;
        for (int x = 0; x < w; ++x, src += 4)
            out.setPixelColour (x, y, juce::Colour (src[0], src[1], src[2], alpha ? src[3] : (juce::uint8) 255));
    }
    return image;
}

struct JpegErrorManager
{
    // Must stay the first member, because jpegFatalError casts the pointer to it back to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFatalError (j_common_ptr info)
{
    // libjpeg requires that error_exit does not return. The jump is valid only while readJpeg,
    // which called setjmp, is still running.
    std::longjmp (reinterpret_cast<JpegErrorManager*> (info->err)->jump, 1);
}

void jpegQuiet (j_common_ptr) {}

// Plain C-style body: nothing with a destructor lives between setjmp and the jumps into it.
bool readJpeg (const unsigned char* data, size_t size, int maxSide, std::vector<unsigned char>& rgba, int& w, int& h)
{
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegFatalError;
    errors.manager.output_message = jpegQuiet;
    // Volatile because it changes after setjmp; without it, its value after a jump would be
    // indeterminate and free() could get a wrong pointer.
    unsigned char* volatile rgb = nullptr;

    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        std::free (rgb);
        return false;
    }

    jpeg_create_decompress (&info);
    jpeg_mem_src (&info, data, (unsigned long) size);
    jpeg_read_header (&info, TRUE);
    // Must come after jpeg_read_header, which sets a default output colour space, and before
    // jpeg_start_decompress, which acts on it.
    info.out_color_space = JCS_RGB;
    // Tested before jpeg_start_decompress, which allocates working memory according to these
    // sizes.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > (JDIMENSION) maxSide
        || info.image_height > (JDIMENSION) maxSide)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    jpeg_start_decompress (&info);
    const auto width = info.output_width, height = info.output_height;
    if (info.output_components != 3 || width > (JDIMENSION) maxSide || height > (JDIMENSION) maxSide)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    rgb = static_cast<unsigned char*> (std::malloc ((size_t) width * height * 3));
    if (rgb == nullptr)
    {
        jpeg_destroy_decompress (&info);
        return false;
    }
    while (info.output_scanline < height)
    {
        JSAMPROW row = rgb + (size_t) info.output_scanline * width * 3;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            break;
    }
    // If the loop stopped early, this call raises a fatal error, and the branch at setjmp frees
    // rgb.
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);

    w = (int) width;
    h = (int) height;
    // No libjpeg call follows, so no jump can cut through the vector's work.
    rgba.resize ((size_t) w * (size_t) h * 4);
    for (size_t i = 0, n = (size_t) w * (size_t) h; i < n; ++i)
    {
        rgba[i * 4 + 0] = rgb[i * 3 + 0];
        rgba[i * 4 + 1] = rgb[i * 3 + 1];
        rgba[i * 4 + 2] = rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    std::free (rgb);
    return true;
}
} // namespace

juce::Image decodePngSafely (const void* data, size_t size, int maxSide)
{
    // libpng's simplified reader keeps its own error handling: failures come back as 0.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&image, data, size) == 0)
        return {};
    if (image.width == 0 || image.height == 0 || image.width > (png_uint_32) maxSide || image.height > (png_uint_32) maxSide)
    {
        png_image_free (&image);
        return {};
    }
    // Must be read before format is overwritten: up to here it describes the file, from then on
    // the wanted output.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // PNG_IMAGE_SIZE depends on the format, so this comes first; 100 x 50 pixels then need 20000
    // bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba (PNG_IMAGE_SIZE (image));
    // Stride 0 means tightly packed rows, as imageFromRgba expects. On success this call also
    // releases libpng's state, so no png_image_free follows.
    if (png_image_finish_read (&image, nullptr, rgba.data(), 0, nullptr) == 0)
    {
        png_image_free (&image);
        return {};
    }
    return imageFromRgba (rgba.data(), (int) image.width, (int) image.height, alpha);
}

juce::Image decodeJpegSafely (const void* data, size_t size, int maxSide)
{
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;
    if (! readJpeg (static_cast<const unsigned char*> (data), size, maxSide, rgba, w, h))
        return {};
    return imageFromRgba (rgba.data(), w, h, false);
}
} // namespace vantrel
