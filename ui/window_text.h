#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace quorvane {

// What the window writes with, in a header of its own so that the start-up
// benchmark's yardstick (bench/minimal_window.cpp) shows the same text in the
// same font without linking the window.

// The font of every control at `pixel_size` pixels: "宋体" where it is
// installed, otherwise the first Song/Ming-style serif with CJK glyphs that is
// (AR PL UMing is what scripts/install-deps installs), so that no character of
// the window shows as a box.
inline QFont ControlFont(int pixel_size) {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                    QStringLiteral("Source Han Serif SC")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(pixel_size);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

// The controls' font size at the design resolution.
inline constexpr int kControlFontPixelSize = 22;

// The seven lines of the assumptions pane.
inline constexpr const char16_t* kAssumptions[] = {
    u"模型假设：",
    u"",
    u"1.忽略相对论效应及其他天体影响",
    u"",
    u"2.忽略潮汐与宇宙阻力及能量损失",
    u"",
    u"3.视天体为相同质点且无相互碰撞",
};

}  // namespace quorvane
