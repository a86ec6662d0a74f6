// The contact sheet as the page shows it: the thumbnails with their captions, the placeholders
// of frames not drawn, and the viewer that opens one large (plain HTML, CSS and a short script:
// the page stays one file that needs no network).
#include <fmt/format.h>

#include <array>
#include <iterator>

#include "check/export/contact_sheet.h"
#include "platform/text/language.h"

namespace check {
namespace {

// Turns the damaged frames gathered for one file into a section of HTML, each a thumbnail button
// or a box with the reason it has no picture. Pictures go into the page as base64 PNG, and a
// button's data attributes carry what the viewer's script reads on a click. ContactSheet::Append
// empties the entries after each file but remembers across files that the style was written or the
// lack of pictures told. AppendViewer then adds the one dialog the sheets share.
constexpr const char* kStyle =
    "<style>.sheet h3{font-size:13px;margin:8px 0 4px}.thumbs{display:flex;flex-wrap:wrap;"
    "gap:6px;margin:0;padding:0}.frame{display:flex;flex-direction:column;align-items:center;"
    "width:140px;padding:4px;border:1px solid #ccc;border-radius:3px;background:#fafafa;"
    "font:11px sans-serif;text-align:center;color:#222}button.frame{cursor:zoom-in}"
    "button.frame:hover,button.frame:focus-visible{border-color:#06c;outline:2px solid #06c}"
    ".frame img{display:block;margin-bottom:3px;image-rendering:auto}.placeholder{display:flex;"
    "align-items:center;justify-content:center;width:128px;min-height:72px;margin-bottom:3px;"
    "background:#eee;color:#900;font-size:10px;word-break:break-word}"
    "#viewer{max-width:96vw;max-height:96vh;padding:12px;border:1px solid #888}"
    "#viewer::backdrop{background:#000a}#viewer .pair{display:flex;flex-wrap:wrap;gap:12px}"
    "#viewer figure{margin:0}#viewer img{display:block;max-width:90vw;height:auto}"
    "#viewer figcaption{font-size:12px;color:#444}#viewer-caption{margin:0 0 8px;font-weight:"
    "bold}#viewer-note{color:#900;font-size:12px}</style>\n";

// The viewer's markup and script around its words (Viewer).
constexpr std::array<const char*, 6> kViewerParts = {
    "<dialog id=\"viewer\" aria-labelledby=\"viewer-caption\"><p id=\"viewer-caption\"></p>"
    "<div class=\"pair\"><figure><img id=\"viewer-marked\" alt=\"\"><figcaption>",
    "</figcaption></figure><figure id=\"viewer-plain-figure\"><img "
    "id=\"viewer-plain\" alt=\"\"><figcaption>",
    "</figcaption></figure></div>"
    "<p id=\"viewer-note\"></p><button type=\"button\" id=\"viewer-close\">",
    "</button></dialog>\n<script>(function(){var d=document.getElementById('viewer'),"
    "m=document.getElementById('viewer-marked'),p=document.getElementById('viewer-plain'),"
    "pf=document.getElementById('viewer-plain-figure'),c=document.getElementById("
    "'viewer-caption'),n=document.getElementById('viewer-note'),opener=null;"
    "document.querySelectorAll('button.frame').forEach(function(b){b.addEventListener('click',"
    "function(){opener=b;var caption=b.getAttribute('data-caption');c.textContent=caption;"
    "m.src=b.getAttribute('data-marked');m.alt=caption+', ",
    "';var plain=b.getAttribute('data-plain');pf.hidden=!plain;p.src=plain||'';p.alt=plain?"
    "caption+', ",
    "':'';if(!plain)m.style.width=b.getAttribute('data-width')+"
    "'px';else m.style.width='';n.textContent=b.getAttribute('data-note')||'';d.showModal();"
    "document.getElementById('viewer-close').focus();});});document.getElementById("
    "'viewer-close').addEventListener('click',function(){d.close();});d.addEventListener("
    "'click',function(e){if(e.target===d)d.close();});d.addEventListener('close',function(){"
    "if(opener)opener.focus();});})();</script>\n"};

// The viewer in the language spoken; its words also in the script's strings, which hold no
// quote of their own.
std::string Viewer() {
  // The two descriptions appear twice: under the figures and in the script, where they follow the
  // caption in each picture's alt text.
  const std::string marked = HtmlEscaped(Tr("повреждённые блоки закрашены"));
  const std::string plain = HtmlEscaped(Tr("как воспроизводится"));
  const std::array<std::string, 5> words = {marked, plain, HtmlEscaped(Tr("Закрыть (Esc)")), marked,
                                            plain};
  std::string text = kViewerParts[0];
  // Five words between six parts: part 0, word 0, part 1 and so on to part 5. A word added needs a
  // part after it, or the index runs past the array.
  for (std::size_t i = 0; i < words.size(); ++i) text += words[i] + kViewerParts[i + 1];
  return text;
}

std::string DataUri(const SheetPicture& picture) {
  return "data:image/png;base64," + Base64(picture.png);
}

// What the caption and the viewer name a frame by.
std::string FrameCaption(const SheetFrame& frame) {
  // Tr's text is known only at run time, so fmt checks it then: a translation must keep fields
  // that fit these five arguments, or fmt throws. The result is not escaped; callers do that.
  return fmt::format(
      fmt::runtime(Tr("Кадр {}, позиция {}, TC {}: повреждено {} из {} видеоблоков")), frame.number,
      frame.position, frame.timecode.value_or("--:--:--:--"), frame.damaged_blocks,
      frame.video_blocks);
}

// The timecode is escaped because it may be the text of a pack rather than a valid copy's digits.
void AppendCaption(std::string& text, const SheetFrame& frame) {
  fmt::format_to(
      std::back_inserter(text), "<span>{}<br>{}<br>TC {}<br>{}</span>",
      fmt::format(fmt::runtime(Tr("кадр {}")), frame.number), frame.position,
      HtmlEscaped(frame.timecode.value_or("--:--:--:--")),
      fmt::format(fmt::runtime(Tr("блоков {} из {}")), frame.damaged_blocks, frame.video_blocks));
}

// A frame not drawn: a box with the reason in place of its picture.
void AppendPlaceholder(std::string& text, const SheetFrame& frame, std::string_view reason) {
  // Escaped once for both uses. As an argument, a brace in it is not read as a format field.
  const std::string why = HtmlEscaped(reason);
  fmt::format_to(std::back_inserter(text),
                 "<div class=\"frame refused\" role=\"img\" aria-label=\"{}. {}\"><span "
                 "class=\"placeholder\">{}</span>",
                 HtmlEscaped(FrameCaption(frame)),
                 fmt::format(fmt::runtime(Tr("Изображения нет: {}")), why),
                 fmt::format(fmt::runtime(Tr("нет изображения: {}")), why));
  AppendCaption(text, frame);
  text += "</div>";
}

void AppendThumbnail(std::string& text, const SheetFrame& frame, const SheetPictures& pictures) {
  // Used in two attributes. getAttribute gives the script the decoded text, which it sets as
  // textContent, so nothing in it becomes markup.
  const std::string caption = HtmlEscaped(FrameCaption(frame));
  const SheetPicture& thumbnail = pictures.thumbnail;
  auto out = std::back_inserter(text);
  fmt::format_to(out,
                 "<button type=\"button\" class=\"frame\" aria-label=\"{}. {}\" "
                 "data-caption=\"{}\"",
                 caption, Tr("Открыть крупно"), caption);
  // An empty marked picture means the frame has no large ones. Without data-plain the script hides
  // the second figure, stretches the thumbnail to data-width and shows the note.
  if (!pictures.marked.png.empty()) {
    fmt::format_to(out, " data-marked=\"{}\" data-plain=\"{}\"", DataUri(pictures.marked),
                   DataUri(pictures.plain));
  } else {
    // The limit is written in tenths, cut and not rounded: 12,340,000 bytes would give 12 and 3.
    fmt::format_to(out, " data-marked=\"{}\" data-width=\"{}\" data-note=\"{}\"",
                   DataUri(thumbnail), ContactSheet::kLargeWidth,
                   fmt::format(fmt::runtime(Tr("Крупные изображения есть у {} худших кадров файла "
                                               "в пределах {},{} МБ страницы; здесь увеличена "
                                               "миниатюра.")),
                               ContactSheet::kLargeFrames, ContactSheet::kLargeBytes / 1'000'000,
                               ContactSheet::kLargeBytes / 100'000 % 10));
  }
  fmt::format_to(
      out, "><img src=\"{}\" width=\"{}\" height=\"{}\" alt=\"{}\">", DataUri(thumbnail),
      thumbnail.width, thumbnail.height,
      fmt::format(fmt::runtime(Tr("Кадр {}, повреждённые блоки закрашены")), frame.number));
  AppendCaption(text, frame);
  text += "</button>";
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // The cast to std::uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
    // to -1 and set the bits above its place.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    // Shifts bind tighter than &. The single byte 'M' (77) gives digits 19 and 16, T and Q, then
    // two signs of padding: TQ==.
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += left > 1 ? kDigits[group >> 6 & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

void ContactSheet::Append(std::string& text) {
  if (choice_.damaged_frames() == 0) return;
  if (!HavePainters(entries_.size())) {
    // Told once for the page; later files with damage add nothing. unavailable_ must hold the
    // reason by the time HavePainters returns false.
    if (!told_unavailable_) {
      text += "<p class=\"no-pictures\">";
      fmt::format_to(std::back_inserter(text),
                     fmt::runtime(Tr("Изображений повреждённых кадров нет: {}.")),
                     HtmlEscaped(*unavailable_));
      text += "</p>\n";
    }
    told_unavailable_ = true;
    // Emptied on this way out too, so that the next file does not show these frames.
    entries_.clear();
    return;
  }
  Paint();
  // The style stands once, before the first sheet; any_sheet_ also tells AppendViewer that the
  // page needs its dialog.
  if (!any_sheet_) text += kStyle;
  any_sheet_ = true;
  const auto shown = static_cast<std::int64_t>(entries_.size());
  auto out = std::back_inserter(text);
  text += "<section class=\"sheet\"><h3>";
  if (shown == choice_.damaged_frames()) {
    fmt::format_to(out, fmt::runtime(Tr("Повреждённые кадры: все {}")), shown);
  } else {
    fmt::format_to(out,
                   fmt::runtime(Tr("Худшие повреждённые кадры: {} из {} (худший кадр каждой "
                                   "записи, затем самые повреждённые из остальных)")),
                   shown, choice_.damaged_frames());
  }
  text += "</h3><div class=\"thumbs\">";
  for (const Entry& entry : entries_) {
    // The read error goes first, as a frame not read again has no bytes to decode. The reasons are
    // passed raw, as AppendPlaceholder escapes them.
    if (!entry.read_error.empty()) {
      AppendPlaceholder(text, entry.frame, Tr("не прочитан снова: ") + entry.read_error);
    } else if (!entry.pictures.refused.empty()) {
      AppendPlaceholder(text, entry.frame, Tr("декодер не принял кадр: ") + entry.pictures.refused);
    } else {
      AppendThumbnail(text, entry.frame, entry.pictures);
    }
  }
  text += "</div></section>\n";
  entries_.clear();
}

void ContactSheet::AppendViewer(std::string& text) const {
  // Call it after the last sheet: the script binds clicks only to the buttons already in the page
  // when it runs.
  if (any_sheet_) text += Viewer();
}

}  // namespace check
