// Placeholder until the shared text helpers land.
