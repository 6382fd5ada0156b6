/*
 * Turns image file bytes into a top-down 32-bit premultiplied DIB section through WIC, and blends
 * such bitmaps with GdiAlphaBlend. property_bitmap reaches the image bytes of a form property by
 * trying several layouts before decoding them. image_of and bitmap_of convert between these
 * premultiplied bitmaps and glass::Image's straight-alpha pixels. Every HBITMAP returned here
 * belongs to the caller. The WIC factory comes from CoCreateInstance, so COM must be initialised
 * on the calling thread; otherwise the result is null.
 */
#include "wizard/win32/picture_bitmap.h"

#include "forms/picture.h"

#include <wincodec.h>

#include <algorithm>

namespace kv::wizard::win32 {

namespace {

// Releases the held interface when it leaves scope, so each early return in picture_bitmap frees
// what was made up to that point.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

}  // namespace

HBITMAP picture_bitmap(std::string_view file_bytes) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.out()))))
        return nullptr;
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.out()))) return nullptr;
    // The stream reads the caller's bytes in place. They only have to outlive this call, because
    // the stream is released when the call ends.
    auto* data = reinterpret_cast<BYTE*>(const_cast<char*>(file_bytes.data()));
    if (FAILED(stream->InitializeFromMemory(data, static_cast<DWORD>(file_bytes.size())))) return nullptr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())))
        return nullptr;
    ComPtr<IWICBitmapFrameDecode> frame;
    // Only the first frame is decoded; an icon holding several images yields its first one.
    if (FAILED(decoder->GetFrame(0, frame.out()))) return nullptr;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.out()))) return nullptr;
    // Converts any source format to premultiplied BGRA, the layout that AC_SRC_ALPHA blending
    // needs.
    if (FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    UINT width = 0, height = 0;
    // A zero width or height counts as failure, so no empty DIB section is made.
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC copies rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    // Rows are packed at 4 bytes a pixel: a 16x16 picture is copied with a stride of 64 into 1024
    // bytes. If the copy fails, the section is freed before null is returned.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP property_bitmap(const forms::Component& component, std::string_view property) {
    const forms::Property* found = forms::find_property(component, property);
    if (!found || found->value.kind != forms::ValueKind::binary) return nullptr;
    const std::string& data = found->value.bytes;
    // A PNG image property holds the .png file itself.
    if (data.starts_with("\x89PNG")) return picture_bitmap(data);
    forms::Result<forms::Picture> picture = forms::decode_picture_property(*found);
    // Tries the picture property's own layout, then the raw picture data, then plain bitmap data;
    // the first one that decodes wins.
    if (!picture) picture = forms::decode_picture_data(data);
    // Bitmaps of other graphic properties ("Bitmaps.Up.Data") carry no class name.
    if (!picture) picture = forms::decode_graphic_data("TBitmap", found->value.bytes);
    // A picture that decodes but has no bytes counts as none.
    if (!picture || picture->bytes.empty()) return nullptr;
    return picture_bitmap(picture->bytes);
}

SIZE bitmap_size(HBITMAP bitmap) {
    BITMAP info{};
    // A null or unreadable bitmap has a size of 0 by 0.
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

void draw_bitmap(HDC dc, HBITMAP bitmap, const RECT& target, BYTE opacity) {
    if (!bitmap) return;
    SIZE size = bitmap_size(bitmap);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    // The whole bitmap is scaled into the target. Opacity 255 applies only the pixels' own alpha;
    // lower values fade every pixel further.
    GdiAlphaBlend(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, memory, 0, 0, size.cx,
                  size.cy, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
}

namespace {

HBITMAP top_down_section(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the section top-down, the row order that image_of and bitmap_of use.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

glass::Image image_of(HBITMAP bitmap) {
    glass::Image image;
    SIZE size = bitmap_size(bitmap);
    // A null or empty bitmap gives an empty image.
    if (size.cx <= 0 || size.cy <= 0) return image;
    image.width = size.cx;
    image.height = size.cy;
    image.pixels.resize(static_cast<size_t>(size.cx) * size.cy);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.cy), image.pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    for (auto& p : image.pixels) {
        // Undoes premultiplication. Alpha 0 would divide by zero and alpha 255 changes nothing, so
        // both are skipped. With red 64 and alpha 128, red becomes 64*255/128 = 127; a channel
        // larger than its alpha would pass 255 and is clamped.
        if (p.a == 0 || p.a == 255) continue;
        p.r = static_cast<uint8_t>(std::min(255, p.r * 255 / p.a));
        p.g = static_cast<uint8_t>(std::min(255, p.g * 255 / p.a));
        p.b = static_cast<uint8_t>(std::min(255, p.b * 255 / p.a));
    }
    return image;
}

HBITMAP bitmap_of(const glass::Image& image) {
    // An empty image gives a null bitmap.
    if (image.empty()) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = top_down_section(image.width, image.height, &bits);
    if (!bitmap) return nullptr;
    auto* out = static_cast<glass::Pixel*>(bits);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        glass::Pixel p = image.pixels[i];
        // Premultiplies: red 200 with alpha 128 becomes 200*128/255 = 100.
        p.r = static_cast<uint8_t>(p.r * p.a / 255);
        p.g = static_cast<uint8_t>(p.g * p.a / 255);
        p.b = static_cast<uint8_t>(p.b * p.a / 255);
        out[i] = p;
    }
    return bitmap;
}

}  // namespace kv::wizard::win32
