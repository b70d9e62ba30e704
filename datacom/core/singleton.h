// One instance per type, made on first use.
#pragma once

template <class T>
class QZSingleton {
public:
    static T* GetInstance() {
        static T instance;
        return &instance;
    }
};
