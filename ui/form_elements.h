// The main window's elements as the form has them: each one's place, size and text at design,
// and their names, declared once for every toolkit that draws the window.
#pragma once

#include <array>

#include "platform/text/language.h"
#include "ui/form_places.h"

namespace ui {

// A place in the window's client area at 96 dots per inch (the window's own on the screen),
// and the text shown there at design (UTF-8, in Russian: check::Tr gives it in the language
// spoken).
struct Element {
  int left;
  int top;
  int width;
  int height;
  const char* text;
};

// The window itself: its place on the screen, its client area and its title.
inline constexpr Element kForm1{213, 158, 478, 228, kFormTitle};
// Elements keep this far from the window's right edge, as from its left one.
inline constexpr int kMargin = 8;

inline constexpr Element kLabel1{8, 8, 266, 13,
                                 check::Mark("Для проверки бросайте файлы на окно программы.")};
// Its text is the portable program's; FormLogic shows where an installed one's logs go.
inline constexpr Element kLabel2{
    8, 24, 310, 13, check::Mark("В каталоге программы будет файл quorvel-<дата-время>.log")};
inline constexpr Element kLabelCurFile{8, 152, 32, 13, "CurFile"};
inline constexpr Element kLabelFrameNum{8, 176, 34, 13, check::Mark("Статус")};
inline constexpr Element kLabel3{8, 40, 172, 13, check::Mark("в нем будут результаты проверки")};
inline constexpr Element kProgressBar1{8, 200, 457, 16, ""};
inline constexpr Element kCheckBoxIncludeNormal{8, 72, 241, 17,
                                                check::Mark("Включать в отчет файлы без ошибок?")};
inline constexpr Element kCheckBoxDetailed{8, 96, 233, 17,
                                           check::Mark("Включать в отчет детали ошибок?")};
inline constexpr Element kCheckBoxFileSize{8, 120, 233, 17,
                                           check::Mark("Включать в отчет размер файла")};

// The language box, right of the option boxes, where the form has room.
inline constexpr Element kComboBoxLanguage{370, 70, 100, 22, ""};

// The labels whose captions the logic sets (the hint's log folder, a run's file and status), and
// the option boxes, as the logic names them to a toolkit.
enum class Caption { Label2, LabelCurFile, LabelFrameNum };
enum class Option { CheckBoxIncludeNormal, CheckBoxDetailed, CheckBoxFileSize };

// The elements by the form's own names, with a toolkit's handle of each kind.
template <class LabelHandle, class BarHandle, class BoxHandle>
struct FormElements {
  LabelHandle Label1{};
  LabelHandle Label2{};
  LabelHandle LabelCurFile{};
  LabelHandle LabelFrameNum{};
  LabelHandle Label3{};
  BarHandle ProgressBar1{};
  BoxHandle CheckBoxIncludeNormal{};
  BoxHandle CheckBoxDetailed{};
  BoxHandle CheckBoxFileSize{};

  // Makes each element from its place with the toolkit's makers, in the form's order, which
  // is also the order of the tab stops: the bar first, the boxes after it.
  template <class MakeLabel, class MakeBar, class MakeBox>
  void MakeElements(MakeLabel label, MakeBar bar, MakeBox box) {
    Label1 = label(kLabel1);
    Label2 = label(kLabel2);
    LabelCurFile = label(kLabelCurFile);
    LabelFrameNum = label(kLabelFrameNum);
    Label3 = label(kLabel3);
    ProgressBar1 = bar(kProgressBar1);
    CheckBoxIncludeNormal = box(kCheckBoxIncludeNormal);
    CheckBoxDetailed = box(kCheckBoxDetailed);
    CheckBoxFileSize = box(kCheckBoxFileSize);
  }

  LabelHandle Of(Caption label) const {
    switch (label) {
      case Caption::Label2:
        return Label2;
      case Caption::LabelCurFile:
        return LabelCurFile;
      case Caption::LabelFrameNum:
        break;
    }
    return LabelFrameNum;
  }
  BoxHandle Of(Option box) const {
    switch (box) {
      case Option::CheckBoxIncludeNormal:
        return CheckBoxIncludeNormal;
      case Option::CheckBoxDetailed:
        return CheckBoxDetailed;
      case Option::CheckBoxFileSize:
        break;
    }
    return CheckBoxFileSize;
  }
  std::array<LabelHandle, 5> Labels() const {
    return {Label1, Label2, LabelCurFile, LabelFrameNum, Label3};
  }
  std::array<BoxHandle, 3> Boxes() const {
    return {CheckBoxIncludeNormal, CheckBoxDetailed, CheckBoxFileSize};
  }
};

}  // namespace ui
