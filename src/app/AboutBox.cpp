#include "app/AboutBox.h"

#include <QLabel>
#include <QPushButton>

#include "app/DialogUnits.h"
#include "app/UiFont.h"

namespace quillon {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Quillon"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(uiFont());
  setFixedSize(dluRect(0, 0, 153, 42).size());
  auto line = [this](const QString& text, QRect box) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(box);
  };
  line(QStringLiteral("Quillon Version 1.0"), dluRect(7, 7, 72, 8));
  line(QStringLiteral("Clips and pictures to SWF"), dluRect(7, 17, 83, 8));
  line(QStringLiteral("Copyright (C) 2026 Quillon"), dluRect(7, 27, 123, 8));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(dluRect(92, 8, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quillon
