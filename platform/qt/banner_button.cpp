// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/banner_button.h"

#include <QPainter>

#include "res/templates.h"

namespace platform::qt {

QString bannerWords(int bitmapId) {
    const std::string_view words = res::bannerText(bitmapId);
    return QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
}

BannerButton::BannerButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void BannerButton::setPicture(int bitmapId, QPixmap picture) {
    pictureId_ = bitmapId;
    picture_ = std::move(picture);
    // A new name is sent to assistive technology as a change of name; the same picture again
    // is not news.
    const QString words = bannerWords(bitmapId);
    if (words != accessibleName()) setAccessibleName(words);
}

void BannerButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
}

}  // namespace platform::qt
