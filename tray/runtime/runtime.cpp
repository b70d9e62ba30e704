// Placeholder until the runtime pieces land.
