// The yardstick of the start-up benchmark: a minimal Qt Widgets program. It shows a login dialog
// modally and, once it shows (its modal loop running, pending events done), prints the monotonic
// clock's time in nanoseconds (one a line) and closes it. With "login" it accepts the dialog
// instead (the time printed is the click) and shows a main window with a menu, a tree and a
// table, printing the time once that shows.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
void PrintNow() {
    std::printf("%lld\n",
                static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    const bool login = argc == 2 && std::strcmp(argv[1], "login") == 0;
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
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::processEvents();
        PrintNow();
        shown = true;
        if (login)
            dialog.accept();
        else
            dialog.reject();
    });
    const int result = dialog.exec();
    if (!shown) return 1;
    if (!login) return 0;
    if (result != QDialog::Accepted) return 1;
    QDialog main;
    main.setWindowTitle("Main");
    main.resize(900, 600);
    auto* mainLayout = new QVBoxLayout(&main);
    auto* menu = new QMenuBar;
    menu->addMenu("&File")->addAction("&Close");
    mainLayout->setMenuBar(menu);
    auto* row = new QHBoxLayout;
    auto* tree = new QTreeWidget;
    for (int i = 0; i < 9; ++i) tree->addTopLevelItem(new QTreeWidgetItem({QString("Page %1").arg(i)}));
    row->addWidget(tree);
    auto* table = new QTableWidget(20, 8);
    row->addWidget(table, 1);
    mainLayout->addLayout(row);
    QTimer::singleShot(0, &main, [&] {
        QApplication::processEvents();
        PrintNow();
        main.reject();
    });
    main.exec();
    return 0;
}
