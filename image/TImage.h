// The Image object: the system's central raster with its drawing surface.
// Its members are split by subject:
//   TImage.cpp         creation, properties (size, colours, font, pen, brush,
//                      pixels, formats) and the __Bitmap handle
//   TImageDraw.cpp     drawing primitives and text
//   TImageBitmap.cpp   BMP files and byte arrays
//   TImageFiles.cpp    GIF and JPEG files and byte arrays, DIB dump,
//                      JPEG info, file icons
//   TImageRegions.cpp  cut, paste, copy, crop, barcodes
//   TImageEffects.cpp  Effect and Resize
//   TImageTiff.cpp     TIFF and EPS
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PixmoraImpl.h"
#include "platform/gdi/TBitmap.h"
#include "platform/gdi/TCanvas.h"
#include "server/AutoObject.h"

class TImage final : public server::AutoObject<TImage, IImageImpl<TImage>> {
public:
    TImage();
    ~TImage();

    // Properties
    std::int32_t getFontColor();
    void setFontColor(std::int32_t value);
    std::string getFontName();
    void setFontName(const std::string& value);
    std::int32_t getFontSize();
    void setFontSize(std::int32_t value);
    std::int32_t getFontStyle();
    void setFontStyle(std::int32_t value);
    std::int32_t getBrushColor();
    void setBrushColor(std::int32_t value);
    std::int32_t getBrushStyle();
    void setBrushStyle(std::int32_t value);
    std::int32_t getPenColor();
    void setPenColor(std::int32_t value);
    std::int32_t getPenMode();
    void setPenMode(std::int32_t value);
    std::int32_t getPenStyle();
    void setPenStyle(std::int32_t value);
    std::int32_t getPenWidth();
    void setPenWidth(std::int32_t value);
    std::int32_t getWidth();
    void setWidth(std::int32_t value);
    std::int32_t getHeight();
    void setHeight(std::int32_t value);
    std::int32_t getX();
    void setX(std::int32_t value);
    std::int32_t getY();
    void setY(std::int32_t value);
    std::int32_t getPixel(std::int32_t x, std::int32_t y);
    void setPixel(std::int32_t x, std::int32_t y, std::int32_t color);
    bool getMonochrome();
    void setMonochrome(bool value);
    std::int32_t getPixelFormat();
    void setPixelFormat(std::int32_t value);
    std::int32_t getInternalBitmap();

    // Drawing (TImageDraw.cpp)
    void arc(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3, std::int32_t Y3,
             std::int32_t X4, std::int32_t Y4);
    void chord(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3, std::int32_t Y3,
               std::int32_t X4, std::int32_t Y4);
    void ellipse(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void fillRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void lineTo(std::int32_t X1, std::int32_t Y1);
    void moveTo(std::int32_t X1, std::int32_t Y1);
    void pie(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3, std::int32_t Y3,
             std::int32_t X4, std::int32_t Y4);
    void polyGon(const VARIANT& Points);
    void polyLine(const VARIANT& Points);
    void polyBezier(const VARIANT& Points);
    void rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void roundRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                   std::int32_t Y3);
    void textOut(std::int32_t X1, std::int32_t Y1, const std::string& Text, std::int32_t Degree);
    std::int32_t textWidth(const std::string& Text);
    std::int32_t textHeight(const std::string& Text);

    // Files and byte arrays (TImageBitmap.cpp, TImageFiles.cpp)
    void saveBitmap(const std::string& FileName);
    void saveGif(const std::string& FileName, std::int32_t BackgroundColor);
    void saveJpg(const std::string& FileName, std::int32_t Quality);
    void loadBitmap(const std::string& FileName);
    void loadGif(const std::string& FileName);
    void loadJpg(const std::string& FileName, bool LoadExif);
    ole::Variant getBitmap();
    ole::Variant getGif(std::int32_t BackgroundColor);
    ole::Variant getJpg(std::int32_t Quality);
    void setBitmap(VARIANT& Bitmap);
    void setGif(VARIANT& GifData);
    void setJpg(VARIANT& JpgData);
    ole::Variant getDIB();
    void loadJpgInfo(const std::string& FileName, VARIANT& Width, VARIANT& Height, VARIANT& Quality);
    void loadFileIcon(const std::string& FileName, bool Large);

    // Regions and barcodes (TImageRegions.cpp)
    ole::Variant copyRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void pasteRect(const VARIANT& Bitmap, std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
    void copyRectTo(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t DestX1,
                    std::int32_t DestY1, std::int32_t DestX2, std::int32_t DestY2);
    void crop(std::int32_t X, std::int32_t Y, std::int32_t w, std::int32_t h);
    void drawEAN13(const std::string& Code, std::int32_t Height, std::int32_t LineWidth, std::int32_t Angle,
                   std::int32_t Top, std::int32_t Left);
    void drawEAN128(const std::string& Code, std::int32_t Height, std::int32_t LineWidth, std::int32_t Angle,
                    std::int32_t Top, std::int32_t Left);

    // Effects (TImageEffects.cpp)
    void effect(const std::string& EffectName, std::int32_t Param1, std::int32_t Param2);
    void resize(std::int32_t NewWidth, std::int32_t NewHeight, std::int32_t StrechMethod, std::int32_t FWidth);

    // TIFF and EPS (TImageTiff.cpp)
    std::int32_t loadTiff(const std::string& FileName);
    std::int32_t saveTiff(const std::string& FileName, bool Compressing);
    std::int32_t loadEps(const std::string& FileName);

    // For the member files: the raster object lives as long as the Image and
    // is never replaced (a load moves a new picture into it), so its canvas
    // and the __Bitmap handle stay valid.
    gdi::TBitmap& raster() { return raster_; }
    gdi::TCanvas& canvas() { return raster_.canvas(); }
    // The JPEG quality used when a save is given a negative quality.
    std::int32_t jpegQuality = 90;
    // The kept leading segments of a JPEG file (through its EXIF segment).
    std::vector<std::uint8_t> jpegHeader;

    // Resizes as the Width/Height setters do: keeps the top-left picture and
    // paints new area with the brush.
    void resizeRaster(std::int32_t width, std::int32_t height);

private:
    gdi::TBitmap raster_;
    std::int32_t handle_ = 0;
};
