/*
** The picture tests' checker.
**
**   picture_check compare REFERENCE PICTURE [LEFT TOP [WIDTH HEIGHT]]
**     compares the reference PNG with the part of PICTURE (a PNG) of the
**     reference's size whose top-left corner is LEFT, TOP (0, 0 when not
**     given); WIDTH and HEIGHT, when given, must be the reference's size. A pixel differs when one of its channels differs by more
**     than kChannelSlack; the pictures agree when no more than
**     NB_PICTURE_TOLERANCE pixels (0 when not set) differ. Otherwise it
**     prints how many differ and writes PICTURE-diff.png: the reference
**     faded, the differing pixels red. With NB_REGENERATE_PICTURES=1 the
**     part (WIDTH by HEIGHT, else as big as the old reference or the rest
**     of the picture) is written as the reference instead (look at it
**     before it is committed).
**
**   picture_check geometry RUNS AXES
**     reads the text runs a view's page drew (written beside its PNG by
**     the input scripts' `snapshot view`): no two overlap. With AXES other
**     than "-" it also reads the picture: its plot frames are where a
**     dark bottom axis meets a dark left axis (at least kPlotFrameWidth by
**     kPlotFrameHeight, not inside another); every coloured pixel (the
**     marks and curves) lies inside one unless a text run starts just right
**     of it (a legend key); each plot frame carries at least two numbers
**     along its bottom ("x" in AXES) and its left ("y").
**
**   picture_check edges PAGE SCREEN LEFT TOP
**     finds the plot frames of PAGE (a view's page drawn afresh) as
**     geometry does and compares the bands just outside their top and
**     right edges, where the mirrored ticks stand, with the
**     same pixels of SCREEN from LEFT, TOP on: what the window drew as the
**     plot came must hold the ticks' outer ends. Only those bands: the
**     fill patterns inside a frame follow the screen's pixel grid.
**
** Exit status 0 when everything holds, 1 when not, 2 on a file that
** cannot be read.
*/
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kChannelSlack = 0;
/* A text run this far right of a mark, on its line, makes it a legend
   key. */
constexpr int kLegendGap = 24;
/* The bands along a frame's edges where its axis numbers are looked for. */
constexpr int kBelowFrame = 26;
constexpr int kLeftOfFrame = 60;
constexpr int kPlotFrameWidth = 100;
constexpr int kPlotFrameHeight = 60;
/* A dark pixel (of a frame's line) and a coloured one (of a mark or a
   curve); a mark centred on a frame's edge reaches this far beyond it. */
constexpr int kDark = 96;
constexpr int kColourSpread = 80;
constexpr int kMarkSlack = 6;
constexpr int kTickLength = 8;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  unsigned char* At(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

bool ReadPng(const std::string& path, Image* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image->width = int(png.width);
  image->height = int(png.height);
  image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

int Compare(const std::string& referencePath, const std::string& picturePath, int left, int top, int width,
            int height) {
  Image picture;
  if (!ReadPng(picturePath, &picture)) {
    std::printf("%s cannot be read\n", picturePath.c_str());
    return 2;
  }
  Image reference;
  const char* regenerate = std::getenv("NB_REGENERATE_PICTURES");
  const bool regenerating = regenerate != nullptr && std::strcmp(regenerate, "1") == 0;
  if (!regenerating && !ReadPng(referencePath, &reference)) {
    std::printf("the reference %s cannot be read\n", referencePath.c_str());
    return 2;
  }
  if (regenerating) {
    /* The reference takes the picture's part from the corner on, as big
       as the old reference or the rest of the picture. */
    Image old;
    const bool hadOld = ReadPng(referencePath, &old);
    reference.width = width > 0 ? width : hadOld ? old.width : picture.width - left;
    reference.height = height > 0 ? height : hadOld ? old.height : picture.height - top;
    reference.rgb.assign(size_t(reference.width) * size_t(reference.height) * 3, 255);
  }
  if (width > 0 && (width != reference.width || height != reference.height)) {
    std::printf("the reference %s is %dx%d, not %dx%d\n", referencePath.c_str(), reference.width, reference.height,
                width, height);
    return 1;
  }
  if (left < 0 || top < 0 || left + reference.width > picture.width || top + reference.height > picture.height) {
    std::printf("%s (%dx%d) does not hold the reference's %dx%d at %d,%d\n", picturePath.c_str(), picture.width,
                picture.height, reference.width, reference.height, left, top);
    return 1;
  }
  if (regenerating) {
    for (int y = 0; y < reference.height; ++y)
      std::memcpy(reference.At(0, y), picture.At(left, top + y), size_t(reference.width) * 3);
    if (!WritePng(referencePath, reference)) {
      std::printf("%s cannot be written\n", referencePath.c_str());
      return 2;
    }
    std::printf("regenerated %s: look at it before it is committed\n", referencePath.c_str());
    return 0;
  }
  Image diff = reference;
  long differing = 0;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x) {
      const unsigned char* a = reference.At(x, y);
      const unsigned char* b = picture.At(left + x, top + y);
      unsigned char* d = diff.At(x, y);
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(a[c]) - int(b[c])) > kChannelSlack;
      if (differs) {
        ++differing;
        d[0] = 255;
        d[1] = d[2] = 0;
      } else {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>(192 + d[c] / 4);
      }
    }
  const char* tolerance = std::getenv("NB_PICTURE_TOLERANCE");
  const long allowed = tolerance != nullptr ? std::atol(tolerance) : 0;
  if (differing <= allowed) return 0;
  std::string diffPath = picturePath;
  if (diffPath.size() > 4 && diffPath.compare(diffPath.size() - 4, 4, ".png") == 0) diffPath.resize(diffPath.size() - 4);
  diffPath += "-diff.png";
  WritePng(diffPath, diff);
  std::printf("%ld pixels of %s differ from %s (%ld allowed); the differences in red: %s\n", differing,
              picturePath.c_str(), referencePath.c_str(), allowed, diffPath.c_str());
  return 1;
}

/* ---- Geometry ---- */

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  bool Inside(const Box& o) const { return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom; }
};

std::string Shown(const Box& b) {
  std::ostringstream s;
  s << b.left << "," << b.top << "-" << b.right << "," << b.bottom;
  if (!b.text.empty()) s << " \"" << b.text << "\"";
  return s.str();
}

bool Numeric(const std::string& text) {
  static const std::regex number(R"(\s*[-\u2212]?[0-9]*[.,]?[0-9]+([eE][-+]?[0-9]+)?%?\s*)");
  return std::regex_match(text, number) && text.find_first_of("0123456789") != std::string::npos;
}

bool Dark(const Image& image, int x, int y) {
  const unsigned char* p = image.At(x, y);
  return p[0] < kDark && p[1] < kDark && p[2] < kDark;
}

bool Coloured(const Image& image, int x, int y) {
  const unsigned char* p = image.At(x, y);
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > kColourSpread;
}

/* The plot frames the picture shows: where a dark line across, at least
   kPlotFrameWidth long, has a dark line at least kPlotFrameHeight long
   rising from its left end (or just right of it, past a tick): the
   bottom and left axes of a plot, whose frame reaches from their corner
   to their far ends. */
std::vector<Box> FramesOf(const Image& image) {
  std::vector<Box> frames;
  for (int y = 0; y < image.height; ++y) {
    int x = 0;
    while (x < image.width) {
      if (!Dark(image, x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < image.width && Dark(image, end + 1, y)) ++end;
      for (int corner = x; corner <= std::min(end, x + kTickLength) && end - corner + 1 >= kPlotFrameWidth; ++corner) {
        int up = y;
        while (up > 0 && Dark(image, corner, up - 1)) --up;
        if (y - up >= kPlotFrameHeight) {
          Box f;
          f.left = corner;
          f.top = up;
          f.right = end;
          f.bottom = y;
          frames.push_back(f);
          break;
        }
      }
      x = end + 1;
    }
  }
  return frames;
}

int Geometry(const std::string& runsPath, const std::string& axes) {
  std::ifstream in(runsPath);
  if (!in) {
    std::printf("%s cannot be read\n", runsPath.c_str());
    return 2;
  }
  std::vector<Box> texts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    Box b;
    if (!(fields >> kind >> b.left >> b.top >> b.right >> b.bottom)) continue;
    std::getline(fields, b.text);
    if (!b.text.empty() && b.text[0] == ' ') b.text.erase(0, 1);
    if (kind == "text") texts.push_back(b);
  }
  int faults = 0;
  auto fault = [&faults, &runsPath](const std::string& what) {
    if (faults++ < 20) std::printf("%s: %s\n", runsPath.c_str(), what.c_str());
  };
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const Box& a = texts[i];
      const Box& b = texts[j];
      const int across = std::min(a.right, b.right) - std::max(a.left, b.left);
      const int down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      if (across > 1 && down > 1) fault("texts overlap: " + Shown(a) + " and " + Shown(b));
    }
  if (axes != "-") {
    std::string picturePath = runsPath.substr(0, runsPath.size() - std::strlen(".runs")) + ".png";
    Image image;
    if (!ReadPng(picturePath, &image)) {
      std::printf("%s cannot be read\n", picturePath.c_str());
      return 2;
    }
    const std::vector<Box> frames = FramesOf(image);
    std::vector<Box> plots;
    for (const Box& f : frames) {
      bool within = false;
      for (const Box& g : frames)
        if (&g != &f && f.Inside(g) && (g.Width() > f.Width() || g.Height() > f.Height())) within = true;
      if (!within) plots.push_back(f);
    }
    if (plots.empty()) fault("no plot frame is drawn");
    /* Marks and curves are the coloured pixels; a legend key has its
       label just right of it. */
    int outside = 0;
    Box first;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        if (!Coloured(image, x, y)) continue;
        bool inside = false;
        for (const Box& f : plots)
          inside = inside || (x >= f.left - kMarkSlack && x <= f.right + kMarkSlack && y >= f.top - kMarkSlack &&
                              y <= f.bottom + kMarkSlack);
        for (const Box& t : texts)
          inside = inside || (t.left > x && t.left <= x + kLegendGap && y >= t.top - 2 && y <= t.bottom + 2);
        if (!inside && outside++ == 0) {
          first.left = first.right = x;
          first.top = first.bottom = y;
        }
      }
    if (outside > 0)
      fault(std::to_string(outside) + " coloured pixels lie outside every plot frame, the first at " + Shown(first));
    for (const Box& f : plots) {
      int below = 0, left = 0;
      for (const Box& t : texts) {
        if (!Numeric(t.text)) continue;
        const int cx = (t.left + t.right) / 2;
        const int cy = (t.top + t.bottom) / 2;
        if (t.top >= f.bottom - 2 && t.top <= f.bottom + kBelowFrame && cx >= f.left - 12 && cx <= f.right + 12) ++below;
        if (t.right <= f.left + 2 && t.right >= f.left - kLeftOfFrame && cy >= f.top - 8 && cy <= f.bottom + 8) ++left;
      }
      if (axes.find('x') != std::string::npos && below < 2)
        fault("the plot frame " + Shown(f) + " has " + std::to_string(below) + " numbers along its bottom");
      if (axes.find('y') != std::string::npos && left < 2)
        fault("the plot frame " + Shown(f) + " has " + std::to_string(left) + " numbers along its left");
    }
  }
  if (faults > 20) std::printf("%s: %d faults in all\n", runsPath.c_str(), faults);
  return faults == 0 ? 0 : 1;
}

int Edges(const std::string& pagePath, const std::string& screenPath, int left, int top) {
  Image page, screen;
  if (!ReadPng(pagePath, &page)) {
    std::printf("%s cannot be read\n", pagePath.c_str());
    return 2;
  }
  if (!ReadPng(screenPath, &screen)) {
    std::printf("%s cannot be read\n", screenPath.c_str());
    return 2;
  }
  if (left < 0 || top < 0 || left + page.width > screen.width || top + page.height > screen.height) {
    std::printf("%s does not hold the page at %d,%d\n", screenPath.c_str(), left, top);
    return 1;
  }
  const std::vector<Box> frames = FramesOf(page);
  if (frames.empty()) {
    std::printf("%s: no plot frame is drawn\n", pagePath.c_str());
    return 1;
  }
  int faults = 0;
  auto compare = [&](const Box& f, int x0, int y0, int x1, int y1, const char* side) {
    long differing = 0;
    for (int y = std::max(y0, 0); y <= std::min(y1, page.height - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, page.width - 1); ++x)
        if (std::memcmp(page.At(x, y), screen.At(left + x, top + y), 3) != 0) ++differing;
    if (differing == 0) return;
    ++faults;
    std::printf("%s: %ld pixels %s the plot frame %s differ from the page drawn afresh\n", screenPath.c_str(),
                differing, side, Shown(f).c_str());
  };
  /* The frame's far edges are the lines across its whole height and width
     (a frame found reaches to its ticks' outer ends where they continue
     its lines); the bands lie outside them, where nothing but the ticks
     is drawn. A side without such a line has no mirrored ticks. */
  auto darkColumn = [&](int x, const Box& f) {
    for (int y = f.top + kTickLength; y <= f.bottom - kTickLength; ++y)
      if (!Dark(page, x, y)) return false;
    return true;
  };
  auto darkRow = [&](int y, const Box& f) {
    for (int x = f.left + kTickLength; x <= f.right - kTickLength; ++x)
      if (!Dark(page, x, y)) return false;
    return true;
  };
  for (const Box& f : frames) {
    bool within = false;
    for (const Box& g : frames)
      if (&g != &f && f.Inside(g) && (g.Width() > f.Width() || g.Height() > f.Height())) within = true;
    if (within) continue;
    for (int x = f.right; x >= f.right - kTickLength; --x)
      if (darkColumn(x, f)) {
        compare(f, x + 1, f.top, x + kTickLength, f.bottom, "right of");
        break;
      }
    for (int y = f.top; y <= f.top + kTickLength; ++y)
      if (darkRow(y, f)) {
        compare(f, f.left, y - kTickLength, f.right, y - 1, "above");
        break;
      }
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "compare" && (argc == 4 || argc == 6 || argc == 8))
    return Compare(argv[2], argv[3], argc >= 6 ? std::atoi(argv[4]) : 0, argc >= 6 ? std::atoi(argv[5]) : 0,
                   argc == 8 ? std::atoi(argv[6]) : 0, argc == 8 ? std::atoi(argv[7]) : 0);
  if (command == "geometry" && argc == 4) return Geometry(argv[2], argv[3]);
  if (command == "edges" && argc == 6) return Edges(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  std::fprintf(stderr,
               "usage: picture_check compare REFERENCE PICTURE [LEFT TOP [WIDTH HEIGHT]]\n"
               "       picture_check geometry RUNS AXES\n"
               "       picture_check edges PAGE SCREEN LEFT TOP\n");
  return 2;
}
