import { useEffect, useState } from "react";

/** False on the first frame after opening and true from the next one, so CSS transitions run. */
export function useEnterTransition(isOpen: boolean): boolean {
  const [entered, setEntered] = useState(false);
  useEffect(() => {
    if (!isOpen) {
      setEntered(false);
      return;
    }
    const frame = requestAnimationFrame(() => setEntered(true));
    return () => cancelAnimationFrame(frame);
  }, [isOpen]);
  return isOpen && entered;
}
