// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/pictures.h"

#include <QString>

#include "res/resource.h"

namespace platform::qt {

QPixmap bannerPicture(int bitmapId) {
    // An id outside IDB_STANDBY..IDB_UPDATE_COMPLETE returns a null pixmap without a resource
    // lookup. An id inside the range maps to ":/quill/bitmaps/<id>.bmp".
    if (bitmapId < IDB_STANDBY || bitmapId > IDB_UPDATE_COMPLETE) return {};
    return QPixmap(QStringLiteral(":/quill/bitmaps/%1.bmp").arg(bitmapId));
}

QIcon applicationIcon() {
    return QIcon(QStringLiteral(":/quill/icon.png"));
}

}  // namespace platform::qt
