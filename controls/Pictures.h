// The small pictures of the control library, drawn in code.
#pragma once

#include <QPixmap>

namespace calvora {

// 24 x 19 flag of a language code: '0' Italian, '1' German, '2' Ladin,
// '3' French. Any other code gives a grey field.
QPixmap FlagPicture(char code);

// 18 x 18 button pictures.
QPixmap CancelPicture();
QPixmap ConfirmPicture();

}  // namespace calvora
