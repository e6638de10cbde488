#pragma once
// No exception may leave a slot, event filter, timer or thread body: it would end the program
// from inside the event loop. These handlers run their work through runGuarded, which prints
// the error to standard error, as a toolkit reports a background error, and carries on.

#include <exception>
#include <iostream>
#include <string_view>

// Runs fn(); returns true when it ended normally, false when it threw (the error is printed
// as "Tessel: error in <where>: <message>").
template <class F>
bool runGuarded(std::string_view where, F &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        std::cerr << "Tessel: error in " << where << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Tessel: error in " << where << ": unknown error" << std::endl;
    }
    return false;
}
