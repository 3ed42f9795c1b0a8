// The yardstick of the start-up benchmark: a minimal Qt Widgets program that shows one dialog
// modally and, once it shows (its modal loop running, pending events done), prints the monotonic
// clock's time in nanoseconds and closes it.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Login");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("User name:"));
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QLabel("Password:"));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    long long shown = 0;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::processEvents();
        shown = std::chrono::steady_clock::now().time_since_epoch().count();
        dialog.reject();
    });
    dialog.exec();
    if (!shown) return 1;
    std::printf("%lld\n", shown);
    return 0;
}
