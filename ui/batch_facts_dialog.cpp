// SPDX-License-Identifier: MIT
#include "ui/batch_facts_dialog.h"

#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/gbk_text.h"

namespace marvanel::ui {
namespace {

// The one format used both to parse the stored date and to write it back from facts(), so both
// sides keep the same form.
constexpr auto date_format = "yyyy-MM-dd";

// The box and its validator are owned by `parent`, so Qt deletes them with the dialog. The object
// name lets tests find the box.
QLineEdit* text_box(const std::string& text, const char* name, QWidget* parent) {
    auto* box = new QLineEdit(QString::fromStdString(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setValidator(new EditBoxValidator(box));  // set.ini keeps it in GBK, on one line
    return box;
}

}  // namespace

// Every widget is parented to the dialog, and the form layout installs itself on it.
BatchFactsDialog::BatchFactsDialog(const registry::BatchFacts& facts, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("批次信息"));
    product_ = text_box(facts.product, "chanpinmingcheng", this);
    made_on_ = new QDateEdit(this);
    made_on_->setObjectName(QStringLiteral("shengchanriqi"));
    made_on_->setDisplayFormat(QString::fromLatin1(date_format));
    made_on_->setCalendarPopup(true);
    // An empty or malformed stored date gives an invalid QDate, and the editor then starts at
    // today's date.
    const QDate date = QDate::fromString(QString::fromStdString(facts.made_on), date_format);
    made_on_->setDate(date.isValid() ? date : QDate::currentDate());
    note_ = text_box(facts.note, "beizhu", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK and Cancel end exec() with accept and reject. A caller reads facts() once exec() has
    // returned.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("产品名称："), product_);
    form->addRow(QStringLiteral("生产日期："), made_on_);
    form->addRow(QStringLiteral("备注："), note_);
    form->addRow(buttons);
    setMinimumWidth(360);
}

// Fields are returned in BatchFacts' order: product, date, note. The date always comes out as
// yyyy-MM-dd, since the date editor always holds a date.
registry::BatchFacts BatchFactsDialog::facts() const {
    return {product_->text().toStdString(), made_on_->date().toString(date_format).toStdString(),
            note_->text().toStdString()};
}

}  // namespace marvanel::ui
