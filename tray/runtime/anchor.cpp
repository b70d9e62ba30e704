// Anchor of the runtime library until its first real piece lands.
namespace vesk_runtime_anchor {
int Anchor() { return 0; }
}  // namespace vesk_runtime_anchor
