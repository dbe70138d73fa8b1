/*
 * Shows a running batch and guards how its dialog may end. The first show resets the progress
 * record and emits processStarted; from then on a timer polls the record, and status lines arrive
 * through setLabelText. Cancelling only raises the record's flag and leaves the dialog open, and
 * processFinished later closes it. m_finished marks that point, after which closeEvent lets the
 * window go.
 */
#include "formats/batch/BatchProgressUI.h"

#include "gui/docks/OrvexMessageBox.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

using Orvex::DataStorage::ProgressData;

namespace {

constexpr int kOptions = 29;
// Serves as both the bar's range and the record's display range; the two must agree for
// DisplayValue to fit the bar.
constexpr int kRange = 10000;

QString text(const char* source)
{
    return QCoreApplication::translate("BatchProgressUIClass", source);
}

}  // namespace

BatchProgressUI::BatchProgressUI(QWidget* parent)
    : Orvex::GUI::FileOptionsDialog(parent, kOptions, Orvex::Style::dialogWindowFlags())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BatchProgressUIClass"));
    resize(500, 86);
    setWindowTitle(text("Batch processing"));
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    row->setContentsMargins(7, 6, 7, 6);
    auto* iconColumn = new QVBoxLayout();
    iconColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    iconColumn->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("labelIcon"));
    icon->setMinimumSize(64, 64);
    icon->setPixmap(Orvex::Style::appIconPixmap(64, true));
    iconColumn->addWidget(icon);
    row->addLayout(iconColumn);

    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new QLabel(this);
        m_lines[i]->setObjectName(QStringLiteral("labelText%1").arg(i + 1));
    }
    top->addWidget(m_lines[0]);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    top->addWidget(m_lines[1]);
    column->addLayout(top);
    column->addWidget(m_lines[2]);
    auto* bottom = new QHBoxLayout();
    bottom->setObjectName(QStringLiteral("horizontalLayout_3"));
    bottom->setSpacing(6);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(text("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(m_bar);
    bottom->addWidget(m_cancel);
    column->addLayout(bottom);
    row->addLayout(column);
    addTitleMargin(row, 32);

    m_timer.setInterval(50);
    m_timer.setSingleShot(false);
    m_bar->setRange(0, kRange);
    m_bar->setValue(0);
    m_lines[0]->setText(text("Preparing..."));
    connect(&m_timer, &QTimer::timeout, this, &BatchProgressUI::updateProgress);
    connect(m_cancel, &QPushButton::clicked, this, &BatchProgressUI::setCancel);
}

BatchProgressUI::~BatchProgressUI()
{
    // The button is a child widget and is deleted by the QWidget destructor, after this class's
    // own members are gone, so its connection is cut here. The record belongs to someone else and
    // is only forgotten.
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
    disconnect(m_cancel, nullptr, this, nullptr);
    m_progress = nullptr;
}

QLabel* BatchProgressUI::labelText(int num) const
{
    return num >= 1 && num <= 3 ? m_lines[num - 1] : nullptr;
}

void BatchProgressUI::setProgressData(ProgressData* progress)
{
    // Set the record before the first show: showEvent starts the batch only on that show and only
    // with a record. Null is allowed and empties the bar.
    m_progress = progress;
    if (m_progress)
        m_progress->setDisplayRange(0, kRange);
    m_bar->setValue(m_progress ? m_progress->DisplayValue() : 0);
}

void BatchProgressUI::setLabelText(int num, const QString& line)
{
    if (num < 1 || num > 3)
        return;
    QString shown = line;
    // A long path keeps its start and end: 37 + 3 + 40 characters make 80. The two-string arg()
    // fills both places in one pass, so a "%2" within the path is not replaced.
    if (num == 3 && line.size() > 80)
        shown = QStringLiteral("%1...%2").arg(line.left(37), line.right(40));
    m_lines[num - 1]->setText(shown);
}

void BatchProgressUI::showEvent(QShowEvent* event)
{
    const bool first = !m_shown;
    m_shown = true;
    if (first && m_progress) {
        // The reset must come before processStarted, or it could wipe progress the started batch
        // has already recorded.
        m_progress->Reset();
        m_bar->setValue(m_progress->DisplayValue());
        m_timer.start();
        emit processStarted();
        FileOptionsDialog::showEvent(event);
    }
}

void BatchProgressUI::updateProgress()
{
    if (!m_progress || m_progress->IsCanceled()) {
        m_timer.stop();
        return;
    }
    if (m_progress->isIndeterminate()) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator.
        m_bar->setRange(0, 0);
        return;
    }
    // Ends a busy phase: the bar would stay a busy indicator if only its value were set.
    m_bar->setRange(0, kRange);
    m_bar->setValue(m_progress->DisplayValue());
}

bool BatchProgressUI::confirmCancel()
{
    return Orvex::GUI::OrvexMessageBox::question(this, text("Warning"), text("Process will be canceled, you are assured ?")) ==
           QDialogButtonBox::Yes;
}

void BatchProgressUI::setCancel()
{
    // Without a record there is nothing to stop, so the dialog closes at once and no question is
    // asked.
    if (!m_progress) {
        m_timer.stop();
        m_finished = true;
        reject();
        return;
    }
    // The flag is tested first, so a batch already cancelled does not raise the question again.
    if (m_progress->IsCanceled() || !confirmCancel())
        return;
    // The dialog stays open from here, because the batch may still be at work until it notices the
    // flag; processFinished closes it.
    m_cancel->setEnabled(false);
    m_timer.stop();
    m_progress->Cancel();
    m_lines[0]->setText(text("Process is canceled, wait for end..."));
    m_lines[1]->clear();
    m_lines[2]->clear();
}

void BatchProgressUI::processFinished()
{
    m_timer.stop();
    m_finished = true;
    // A cancel question still open has nothing left to cancel: it goes with the dialog, as No.
    for (QDialog* box : findChildren<QDialog*>())
        if (box->isVisible())
            box->reject();
    // Only the cancel flag, or a missing record, leads to reject. A batch that stopped on an error
    // is accepted too, so the result code does not tell success from failure.
    if (!m_progress || m_progress->IsCanceled())
        reject();
    else
        accept();
}

void BatchProgressUI::closeEvent(QCloseEvent* event)
{
    if (m_finished || !m_progress) {
        FileOptionsDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the dialog alive while the batch runs; the close request becomes a
    // cancel request.
    event->ignore();
    setCancel();
}

void BatchProgressUI::keyPressEvent(QKeyEvent* event)
{
    // QDialog rejects itself on Escape without going through closeEvent, so the key must not reach
    // the base class.
    if (event->key() == Qt::Key_Escape)
        return;
    FileOptionsDialog::keyPressEvent(event);
}

void BatchProgressUI::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    FileOptionsDialog::keyReleaseEvent(event);
}
