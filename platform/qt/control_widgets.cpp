// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/control_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "platform/qt/banner_button.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/log_view.h"
#include "platform/qt/pictures.h"

namespace platform::qt {

namespace {

// The explicit length means the view needs no terminating NUL and may hold embedded ones.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Plain-text format keeps captions from being read as rich text. Wrapping and top-left alignment
// lay long captions out inside the template's rectangle.
QWidget* createStatic(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(qs(c.caption), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The icon control ignores its caption and always shows the application icon at 32 by 32 pixels.
QWidget* createIcon(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(applicationIcon().pixmap(32, 32));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* createEdit(const ControlTemplate& c, QWidget* parent) {
    // The read-only and border styles apply to both kinds of edit built below.
    bool readOnly = (c.style & kReadOnly) != 0;
    bool border = (c.style & kBorder) != 0;
    if ((c.style & kMultiLine) != 0) {
        // Multi-line edits hold logs: lines are never wrapped, and long lines scroll sideways
        // with the caret, without a horizontal scroll bar.
        auto* edit = new LogView(parent);
        edit->setReadOnly(readOnly);
        edit->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy((c.style & kVScroll) != 0 ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setText(std::string(c.caption));
        return edit;
    }
    auto* edit = new QLineEdit(qs(c.caption), parent);
    edit->setReadOnly(readOnly);
    edit->setFrame(border);
    return edit;
}

QWidget* createButton(const ControlTemplate& c, QWidget* parent) {
    auto* button = new QPushButton(qs(c.caption), parent);
    // With auto-default off, a focused button never becomes the default, so only the template's
    // kDefaultButton control answers Return.
    button->setAutoDefault(false);
    button->setDefault((c.style & kDefaultButton) != 0);
    return button;
}

QWidget* createBanner(const ControlTemplate& c, QWidget* parent) {
    auto* banner = new BannerButton(parent);
    // The caption is kept as the button's text, but the banner paints only its picture; its
    // accessible name comes from setPicture.
    banner->setText(qs(c.caption));
    return banner;
}

QWidget* createProgress(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    // The bar starts empty on a 0 to 100 scale, and its own percentage text is hidden.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

}  // namespace

QWidget* createControlWidget(const ControlTemplate& control, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (control.cls) {
        case ControlClass::Static:
            widget = createStatic(control, parent);
            break;
        case ControlClass::Icon:
            widget = createIcon(parent);
            break;
        case ControlClass::Edit:
            widget = createEdit(control, parent);
            break;
        case ControlClass::Button:
            widget = createButton(control, parent);
            break;
        case ControlClass::OwnerDrawButton:
            widget = createBanner(control, parent);
            break;
        case ControlClass::ProgressBar:
            widget = createProgress(parent);
            break;
    }
    // Dialog units are converted to pixels with rounding. For example, x = 10 gives (60 + 2) / 4 =
    // 15 pixels, and y = 10 gives (130 + 4) / 8 = 16 pixels.
    PixelRect r = toPixels(control.rect);
    widget->setGeometry(r.x, r.y, r.width, r.height);
    // The template's hidden and disabled style bits set the widget's starting visibility and
    // enabled state.
    widget->setHidden((control.style & kHidden) != 0);
    widget->setEnabled((control.style & kDisabled) == 0);
    return widget;
}

}  // namespace platform::qt
