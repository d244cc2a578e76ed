#pragma once

#include <QApplication>
#include <QTest>

#include "ui/web_view_setup.h"

// main() of a window test: the web view needs its process set up before the application exists.
#define TARNWICK_WINDOW_TEST_MAIN(TestClass)    \
    int main(int argc, char** argv) {           \
        prepareWebView();                       \
        QApplication app(argc, argv);           \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
