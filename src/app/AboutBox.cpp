#include "app/AboutBox.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/DialogUnits.h"
#include "app/UiFont.h"

namespace quillon {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Quillon"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(uiFont());
  setFixedSize(dluRect(0, 0, 153, 42).size());
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(dluRect(92, 8, 50, 14));
  // The font here runs taller and wider than the one the layout was drawn for: each line gets
  // the room its text needs, about the same middle, up to the OK button or the dialog's edge.
  auto line = [this, ok](const QString& text, QRect box) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    const int right =
        box.bottom() >= ok->y() && box.top() <= ok->geometry().bottom() ? ok->x() - 2 : width() - 4;
    const int height = std::max(box.height(), label->fontMetrics().height());
    box.setWidth(std::clamp(label->sizeHint().width(), box.width(), right - box.x()));
    box.setTop(box.center().y() - height / 2);
    box.setHeight(height);
    label->setGeometry(box);
  };
  line(QStringLiteral("Quillon Version 1.0"), dluRect(7, 7, 72, 8));
  line(QStringLiteral("Clips and stills to SWF"), dluRect(7, 17, 83, 8));
  line(QStringLiteral("Copyright (C) 2026 Quillon"), dluRect(7, 27, 123, 8));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quillon
