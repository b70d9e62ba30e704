// The data hub: identity, device and configuration values of the tray program.
#pragma once

class QZDataCenter {
public:
    virtual ~QZDataCenter() = default;

    // Rebuilds every value and swaps them in at once.
    virtual void Load() = 0;
    // Rebuilds the self-selected stock list from the user's local file.
    virtual void ReloadSelfStock() = 0;
};
